#include "X11Hints.h"

#include <FL/x.H>

namespace tk::fltk {

namespace {

// The Motif window manager hints, as every X11 window manager reads them.
constexpr long kHintsFunctions = 1L << 0;
constexpr long kHintsDecorations = 1L << 1;
constexpr long kFuncResize = 1L << 1;
constexpr long kFuncMove = 1L << 2;
constexpr long kFuncMinimize = 1L << 3;
constexpr long kFuncMaximize = 1L << 4;
constexpr long kFuncClose = 1L << 5;
constexpr long kDecorBorder = 1L << 1;
constexpr long kDecorResizeHandle = 1L << 2;
constexpr long kDecorTitle = 1L << 3;
constexpr long kDecorMenu = 1L << 4;
constexpr long kDecorMinimize = 1L << 5;
constexpr long kDecorMaximize = 1L << 6;

Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

}  // namespace

void SetFrameFunctions(Fl_Window& window, const FrameFunctions& functions) {
    if (!window.shown()) return;
    long hints[5] = {kHintsFunctions | kHintsDecorations, kFuncMove, kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
    if (functions.Resize) hints[1] |= kFuncResize;
    if (functions.Resize && functions.ResizeHandle) hints[2] |= kDecorResizeHandle;
    if (functions.Minimize) {
        hints[1] |= kFuncMinimize;
        hints[2] |= kDecorMinimize;
    }
    if (functions.Maximize) {
        hints[1] |= kFuncMaximize;
        hints[2] |= kDecorMaximize;
    }
    if (functions.Close) hints[1] |= kFuncClose;
    const Atom motif = AtomNamed("_MOTIF_WM_HINTS");
    // Window managers read the frame's functions when they take a window
    // on, and not all of them again later: the window is withdrawn and
    // mapped again with the new hints.
    const Window xid = fl_xid(&window);
    XWithdrawWindow(fl_display, xid, fl_screen);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    XMapWindow(fl_display, xid);
    XFlush(fl_display);
}

bool IsMaximized(const Fl_Window& window) {
    auto& w = const_cast<Fl_Window&>(window);
    if (!w.shown()) return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, fl_xid(&w), AtomNamed("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) != Success || data == nullptr) {
        return false;
    }
    const Atom vertical = AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT");
    const Atom horizontal = AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ");
    bool maximized = false;
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) maximized = maximized || atoms[i] == vertical || atoms[i] == horizontal;
    XFree(data);
    return maximized;
}

void RequestSize(const Fl_Window& window, int width, int height) {
    auto& w = const_cast<Fl_Window&>(window);
    if (!w.shown()) return;
    XResizeWindow(fl_display, fl_xid(&w), static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(fl_display);
}

void SetDialogOf(Fl_Window& window, const Fl_Window& owner) {
    if (!window.shown() || !const_cast<Fl_Window&>(owner).shown()) return;
    XSetTransientForHint(fl_display, fl_xid(&window), fl_xid(&owner));
    Atom dialog = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, fl_xid(&window), AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&dialog), 1);
    XFlush(fl_display);
}

}  // namespace tk::fltk
