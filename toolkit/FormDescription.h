// A window's layout as data: the form, its components and their properties.
// Each window keeps one of these beside its code; TForm builds the window
// from it, so a layout change is a change of data only.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tk {

// Named system colours; the backend decides what they look like.
enum class TColor : std::uint8_t { clBtnFace, clWindow, clWindowText };

enum class TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum class TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

enum class TFormBorderStyle : std::uint8_t {
    bsSizeable,  // the default border, resizable by dragging
    bsSingle,    // fixed size
};

struct TBorderIcons {
    bool SystemMenu = true;
    bool Minimize = true;
    bool Maximize = true;
};

// Height < 0: character height in pixels; the usual way a designer stores
// a point size at a given resolution.
struct FontDescription {
    std::string Name = "MS Sans Serif";
    int Height = -11;
    TColor Color = TColor::clWindowText;
    std::string Charset = "DEFAULT_CHARSET";
};

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct MemoDescription {
    std::string Name;
    TBounds Bounds;
    TAlign Align = TAlign::alNone;
    bool ReadOnly = false;
    bool WordWrap = true;
    TScrollStyle ScrollBars = TScrollStyle::ssNone;
    TColor Color = TColor::clWindow;
    std::vector<std::string> Lines;
};

struct ProgressBarDescription {
    std::string Name;
    TBounds Bounds;  // the design-time place; Align may override it
    TAlign Align = TAlign::alNone;
    int Min = 0;
    int Max = 100;
    int Position = 0;
};

struct MenuItemDescription {
    std::string Name;
    std::string Caption;
    std::string OnClick;  // name of the form's handler, empty for none
};

struct MainMenuDescription {
    std::string Name;
    std::vector<MenuItemDescription> Items;
};

enum class FileDialogKind : std::uint8_t { Open, Save };

struct FileDialogDescription {
    std::string Name;
    FileDialogKind Kind = FileDialogKind::Open;
    // Pairs of description and pattern, all separated by '|'.
    std::string Filter;
    bool FileMustExist = false;
    bool OverwritePrompt = false;
};

using ComponentDescription =
    std::variant<MemoDescription, ProgressBarDescription, MainMenuDescription, FileDialogDescription>;

struct FormDescription {
    std::string Name;
    std::string Caption;
    // Outer bounds, frame included, as the designer placed the window; Width
    // and Height 0 when only the client size is given. Backends whose window
    // system draws the frame itself place the client area and size it from
    // ClientWidth and ClientHeight.
    TBounds Bounds;
    // The area inside frame and menu bar.
    int ClientWidth = 0;
    int ClientHeight = 0;
    TFormBorderStyle BorderStyle = TFormBorderStyle::bsSizeable;
    TBorderIcons BorderIcons;
    TColor Color = TColor::clBtnFace;
    FontDescription Font;
    std::string Menu;  // name of the main menu component, empty for none
    std::vector<ComponentDescription> Components;
};

}  // namespace tk
