// What X11 window managers read to decide a window's frame: the Motif hints
// (which functions and buttons it offers) and the dialog hints (whose
// dialog a window is). FLTK sets its own guesses when it maps a window; these
// replace them, so they are set once the window is shown, and window
// managers apply them as they change.
#pragma once

#include <FL/Fl_Window.H>

namespace tk::fltk {

struct FrameFunctions {
    bool Resize = false;
    // A handle to drag; without it a resizable window is sized by the
    // window manager only, as maximising does.
    bool ResizeHandle = false;
    bool Minimize = false;
    bool Maximize = false;
    bool Close = true;
};

void SetFrameFunctions(Fl_Window& window, const FrameFunctions& functions);

// True while the window manager shows the window maximised.
bool IsMaximized(const Fl_Window& window);

// Asks the window manager for that size, past FLTK, which would take a
// size set by the program as the window's only size from then on.
void RequestSize(const Fl_Window& window, int width, int height);

// Marks `window` as a dialog that belongs to `owner`, so the window manager
// keeps it above its owner and gives it no task-bar entry of its own.
void SetDialogOf(Fl_Window& window, const Fl_Window& owner);

}  // namespace tk::fltk
