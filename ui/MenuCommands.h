// The main window's four commands: one identity each, with the name its menu
// item goes by, its caption and its handler's name. The window's layout, its
// handlers and the web page's menu are all made from this table, so a
// caption or a name exists once.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum class MenuCommand : std::uint8_t { OpenInput, SelectOutput, Convert, Help };

struct MenuCommandEntry {
    MenuCommand Command;
    std::string_view Name;     // the menu item's component name, and the page's element id
    std::string_view Caption;
    std::string_view OnClick;  // the handler the layout names
};

// In the menu's order.
inline constexpr std::array<MenuCommandEntry, 4> kMenuCommands{{
    {MenuCommand::OpenInput, "OpeninputWAVfile1", "Select input WAV file", "OpeninputWAVfile1Click"},
    {MenuCommand::SelectOutput, "SelectoutputWAVfile1", "Select output WAV file", "SelectoutputWAVfile1Click"},
    {MenuCommand::Convert, "Convert1", "Convert!", "Convert1Click"},
    {MenuCommand::Help, "Help1", "Help", "Help1Click"},
}};

constexpr const MenuCommandEntry& EntryOf(MenuCommand command) {
    for (const MenuCommandEntry& entry : kMenuCommands) {
        if (entry.Command == command) return entry;
    }
    return kMenuCommands.front();  // not reached: every command has its row
}

// Every command has exactly one row, and the rows follow the enumeration.
static_assert([] {
    for (std::size_t i = 0; i < kMenuCommands.size(); ++i) {
        if (static_cast<std::size_t>(kMenuCommands[i].Command) != i) return false;
    }
    return static_cast<std::size_t>(MenuCommand::Help) + 1 == kMenuCommands.size();
}());
