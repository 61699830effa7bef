#include "DesktopFileDialogs.h"

#include <FL/Fl.H>

#include <chrono>

#include "X11Hints.h"

namespace tk::fltk {

Fl_Window* FrontWindow() {
    Fl_Window* front = Fl::first_window();
    while (front && front->parent()) front = front->window();
    return front;
}

namespace {

// Everything the user does to a window; drawing and mapping pass.
int DispatchWithoutInput(int event, Fl_Window* window) {
    switch (event) {
        case FL_PUSH:
        case FL_RELEASE:
        case FL_DRAG:
        case FL_MOVE:
        case FL_ENTER:
        case FL_LEAVE:
        case FL_MOUSEWHEEL:
        case FL_KEYBOARD:
        case FL_KEYUP:
        case FL_SHORTCUT:
        case FL_CLOSE:
        case FL_PASTE:
        case FL_DND_ENTER:
        case FL_DND_DRAG:
        case FL_DND_LEAVE:
        case FL_DND_RELEASE:
            return 0;
        default:
            return Fl::handle_(event, window);
    }
}

}  // namespace

void WaitForForeignDialog(const std::function<bool()>& done, const std::function<void()>& iterate,
                          const std::function<void()>& close) {
    Fl_Window* front = FrontWindow();
    const auto previous = Fl::event_dispatch();
    Fl::event_dispatch(DispatchWithoutInput);
    if (front && front->shown()) SetTakesInput(*front, false);
    // The dialog saw none of the user's input that opened it, so window
    // managers may not give it the keyboard by themselves.
    unsigned long dialog = 0;
    while (!done()) {
        iterate();
        if (dialog == 0 && front != nullptr) dialog = ActivateDialogOf(*front);
        // Short, so the other library's events wait no longer than a frame.
        Fl::wait(0.01);
    }
    iterate();
    if (close) close();
    // The answer can come before the dialog leaves the screen (the other
    // library tears it down at its own pace, slowly on a busy machine). Until
    // it has left, it keeps the keyboard: a key meant for it must not reach
    // this window. The bound is for a dialog whose program hangs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dialog != 0 && ForeignWindowShown(dialog) && std::chrono::steady_clock::now() < deadline) {
        iterate();
        Fl::wait(0.01);
    }
    if (front && front->shown()) {
        SetTakesInput(*front, true);
        // The window manager looked for a window to take the keyboard when
        // the dialog went, while this one took none.
        if (dialog != 0) Activate(*front);
    }
    Fl::event_dispatch(previous);
}

std::string CaseInsensitivePattern(std::string_view pattern) {
    std::string result;
    for (const char c : pattern) {
        // ASCII letters only: a byte of a UTF-8 sequence stays as it is.
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        if (!lower && !upper) {
            result += c;
            continue;
        }
        const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
        result += '[';
        result += lower ? c : other;
        result += lower ? other : c;
        result += ']';
    }
    return result;
}

}  // namespace tk::fltk
