#include "X11Hints.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <vector>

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

// The leader of the window group `window` is in; a window in no group leads
// its own.
Window GroupLeaderOf(Window window) {
    Window leader = window;
    if (XWMHints* hints = XGetWMHints(fl_display, window)) {
        if ((hints->flags & WindowGroupHint) != 0 && hints->window_group != None) leader = hints->window_group;
        XFree(hints);
    }
    return leader;
}

// Changes some of the hints FLTK set, keeping the others.
template <typename Edit>
void EditWmHints(Window window, Edit edit) {
    XWMHints* hints = XGetWMHints(fl_display, window);
    XWMHints fresh{};
    XWMHints& edited = hints != nullptr ? *hints : fresh;
    edit(edited);
    XSetWMHints(fl_display, window, &edited);
    if (hints != nullptr) XFree(hints);
}

void JoinWindowGroup(Window window, Window leader) {
    EditWmHints(window, [leader](XWMHints& hints) {
        hints.flags |= WindowGroupHint;
        hints.window_group = leader;
    });
}

int IgnorePointerFocus(void* event, void*) {
    const auto& e = *static_cast<const XEvent*>(event);
    if (e.type != FocusIn || e.xfocus.detail != NotifyPointer) return 0;
    Fl_Window* modal = Fl::modal();
    return modal != nullptr && !modal->visible() ? 1 : 0;
}

Bool IsCloseRequest(Display*, XEvent* event, XPointer) {
    static const Atom protocols = AtomNamed("WM_PROTOCOLS");
    static const Atom deleteWindow = AtomNamed("WM_DELETE_WINDOW");
    const XClientMessageEvent& message = event->xclient;
    return event->type == ClientMessage && message.message_type == protocols && message.format == 32 &&
                   static_cast<Atom>(message.data.l[0]) == deleteWindow
               ? True
               : False;
}

}  // namespace

void KeepMinimizedModalDown() { Fl::add_system_handler(IgnorePointerFocus, nullptr); }

void SetFrameHints(Fl_Window& window, const FrameFunctions& functions, const Fl_Window* owner, Tie tie) {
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
    // Window managers read a window's frame and its ties to other windows
    // when they take it on, and not all of them again later: the window is
    // withdrawn and mapped again with every hint in place.
    const Window xid = fl_xid(&window);
    XWithdrawWindow(fl_display, xid, fl_screen);
    XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    if (owner != nullptr && const_cast<Fl_Window*>(owner)->shown()) {
        const Window ownerXid = fl_xid(owner);
        Atom dialog = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
        XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&dialog), 1);
        if (tie == Tie::Owner) {
            XSetTransientForHint(fl_display, xid, ownerXid);
        } else {
            // A dialog transient for no window is a dialog of its window
            // group, kept above the group's windows but minimised on its own.
            // FLTK makes every modal window transient for another one.
            XDeleteProperty(fl_display, xid, XA_WM_TRANSIENT_FOR);
        }
        JoinWindowGroup(xid, GroupLeaderOf(ownerXid));
    }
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

void SetTakesInput(const Fl_Window& window, bool takes) {
    auto& w = const_cast<Fl_Window&>(window);
    if (!w.shown()) return;
    EditWmHints(fl_xid(&w), [takes](XWMHints& hints) {
        hints.flags |= InputHint;
        hints.input = takes ? True : False;
    });
    XFlush(fl_display);
}

void LeadWindowGroup(Fl_Window& window) {
    if (!window.shown()) return;
    JoinWindowGroup(fl_xid(&window), fl_xid(&window));
    XFlush(fl_display);
}

namespace {

bool WindowManagerRuns() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool runs = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen),
                                         AtomNamed("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW, &type,
                                         &format, &count, &after, &data) == Success &&
                      count == 1;
    if (data != nullptr) XFree(data);
    return runs;
}

void ActivateWindow(Window xid) {
    if (WindowManagerRuns()) {
        // Source 1, an application, with the time of the user's last event.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = xid;
        event.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = static_cast<long>(fl_event_time);
        XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        // Mapped before this request is handled, which comes after the map.
        XSetInputFocus(fl_display, xid, RevertToParent, CurrentTime);
    }
    XFlush(fl_display);
}

// The windows a window manager manages, or the top-level windows without one.
std::vector<Window> ClientWindows() {
    std::vector<Window> windows;
    const Window root = RootWindow(fl_display, fl_screen);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(fl_display, root, AtomNamed("_NET_CLIENT_LIST"), 0, 4096, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && count > 0) {
        const auto* list = reinterpret_cast<const Window*>(data);
        windows.assign(list, list + count);
    } else {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int number = 0;
        if (XQueryTree(fl_display, root, &rootReturn, &parent, &children, &number) != 0 && children != nullptr) {
            windows.assign(children, children + number);
            XFree(children);
        }
    }
    if (data != nullptr) XFree(data);
    return windows;
}

}  // namespace

void Activate(const Fl_Window& window) {
    auto& w = const_cast<Fl_Window&>(window);
    if (w.shown()) ActivateWindow(fl_xid(&w));
}

unsigned long ActivateDialogOf(const Fl_Window& owner) {
    auto& w = const_cast<Fl_Window&>(owner);
    if (!w.shown()) return 0;
    const Window ownerXid = fl_xid(&w);
    for (const Window candidate : ClientWindows()) {
        Window transientFor = 0;
        if (XGetTransientForHint(fl_display, candidate, &transientFor) == 0 || transientFor != ownerXid) continue;
        if (fl_find(candidate) != nullptr) continue;  // one of FLTK's
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(fl_display, candidate, &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        ActivateWindow(candidate);
        return candidate;
    }
    return 0;
}

bool ForeignWindowShown(unsigned long window) {
    // A window the window manager let go of, or one destroyed, is no longer
    // listed. Only a listed one has its attributes read: for a destroyed
    // window the X server would answer with an error.
    const std::vector<Window> windows = ClientWindows();
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) return false;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(fl_display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

void DiscardInput() {
    if (fl_display == nullptr) return;
    // Everything the server has for us is in the queue once XSync returns.
    XSync(fl_display, False);
    constexpr long kInput = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            ButtonMotionMask;
    XEvent event;
    while (XCheckMaskEvent(fl_display, kInput, &event)) {
    }
    // A close box clicked meanwhile reaches us as the window manager's
    // request to close: it too was given while the command ran.
    while (XCheckIfEvent(fl_display, &event, &IsCloseRequest, nullptr)) {
    }
}

}  // namespace tk::fltk
