// What X11 window managers read to decide a window's frame: the Motif hints
// (which functions and buttons it offers), the dialog hints (whose dialog a
// window is) and whether a window takes the keyboard. FLTK sets its own
// guesses when it maps a window; these replace them, so they are set once the
// window is shown.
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

// How a dialog belongs to its owner.
enum class Tie {
    // Kept above its owner and minimised with it, as a message box.
    Owner,
    // A window of the owner's application that is minimised on its own, as
    // a form beside the main window.
    Application,
};

// Gives a shown window its frame functions and, with an owner, makes it a
// dialog of that owner's application, tied as `tie` says.
void SetFrameHints(Fl_Window& window, const FrameFunctions& functions, const Fl_Window* owner, Tie tie);

// Makes a shown main window the leader of its application's windows, which
// the dialogs tied to the application join.
void LeadWindowGroup(Fl_Window& window);

// Whether the window manager may give a shown window the keyboard. While
// a modal window is up the others take none, as disabled windows: the window
// manager then neither focuses them nor falls back to them when the modal
// window is minimised, and clicking one brings the modal window back.
void SetTakesInput(const Fl_Window& window, bool takes);

// FLTK activates its modal window whenever another of its windows gets
// the keyboard. When the modal window is minimised, X hands the keyboard to
// the window under the pointer for a moment, which would bring it straight
// back; that passing focus is ignored while the modal window is minimised.
void KeepMinimizedModalDown();

// Gives a window that has just been shown the keyboard, as a window the user
// opened: window managers that keep new windows from taking it when they
// cannot tell who opened them (openbox, for a window opened by a key) still
// activate a window asked for this way.
void Activate(const Fl_Window& window);

// Gives the keyboard once to a window of another toolkit or program that is
// a dialog of `owner` (a GTK or portal file dialog): the X window it found
// shown, 0 while there is none yet.
unsigned long ActivateDialogOf(const Fl_Window& owner);

// True while the X window of another toolkit or program is on the screen.
bool ForeignWindowShown(unsigned long window);

// Drops the pointer and keyboard events and the window manager's requests to
// close a window that the X server has sent or is about to send and FLTK has
// not read yet.
void DiscardInput();

// True while the window manager shows the window maximised.
bool IsMaximized(const Fl_Window& window);

// Asks the window manager for that size, past FLTK, which would take a
// size set by the program as the window's only size from then on.
void RequestSize(const Fl_Window& window, int width, int height);

}  // namespace tk::fltk
