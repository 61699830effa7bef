// The desktop's own file dialogs, each reached through a library loaded on
// demand: the XDG file-chooser portal over D-Bus (GIO), and GTK 3's file
// chooser. Neither library is needed to start the program.
#pragma once

#include <FL/Fl_Window.H>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Backend.h"

namespace tk::fltk {

// What a desktop dialog did: not shown at all (its library or service is
// missing), or shown and then cancelled or answered with a path.
struct DesktopAnswer {
    bool Shown = false;
    std::optional<std::string> Chosen;
};

DesktopAnswer ExecutePortalFileDialog(const backend::FileDialogRequest& request);
DesktopAnswer ExecuteGtkFileDialog(const backend::FileDialogRequest& request);

// The program's top-level window in front, which a dialog belongs to.
Fl_Window* FrontWindow();

// Runs `iterate` (the other library's main loop, one non-blocking round) and
// FLTK's loop until `done`, then `close` (the other library takes its dialog
// down). Meanwhile the program's windows are redrawn but take no input, as
// while a modal window of their own is up; they take the keyboard back once
// the dialog has left the screen.
void WaitForForeignDialog(const std::function<bool()>& done, const std::function<void()>& iterate,
                          const std::function<void()>& close = {});

// A shell pattern that matches whatever the case of its letters, as the
// program's own dialog and Windows' dialog match: "*.wav" gives
// "*.[wW][aA][vV]".
std::string CaseInsensitivePattern(std::string_view pattern);

}  // namespace tk::fltk
