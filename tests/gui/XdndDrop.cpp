// Drops files onto a window as a file manager does, through the XDND
// protocol (version 5): enter, position, drop, then hands the
// text/uri-list over when the target asks for the selection.
//   vorn_gui_xdnd_drop WINDOW X Y URI...     (X, Y inside the window)
// Exits 0 once the target has finished the drop and accepted it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// One connection shared by every helper here. main opens it before the first Intern or Send call.
Display* display = nullptr;

// False creates the atom when no client has interned it yet, so a missing name still yields a
// usable atom.
Atom Intern(const char* name) { return XInternAtom(display, name, False); }

// Sends one client message with five longs, the layout format 32 selects. The empty event mask
// delivers it to the client that created the target window, whatever events that client selected.
void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    // XSendEvent only queues the request; without the flush it could sit in Xlib's buffer while
    // the caller waits for an answer.
    XFlush(display);
}

// The next event of interest, or false after the deadline.
bool Next(XEvent& event, std::chrono::steady_clock::time_point deadline) {
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent blocks on an empty queue and would overrun the deadline, so it is called only
        // when an event is waiting; otherwise the loop sleeps 10 ms and looks again.
        if (XPending(display) > 0) {
            XNextEvent(display, &event);
            return true;
        }
        struct timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

int Fail(const char* what) {
    std::fprintf(stderr, "vorn_gui_xdnd_drop: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Fail("usage: WINDOW X Y URI...");
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return Fail("no display");
    // Base 0 takes the window id in decimal or, with a 0x prefix, in hexadecimal.
    const Window target = std::strtoul(argv[1], nullptr, 0);
    std::string list;
    // Each URI ends in CR LF, the last one too: a and b become "a\r\nb\r\n".
    for (int i = 4; i < argc; ++i) list += std::string(argv[i]) + "\r\n";

    const Atom aware = Intern("XdndAware"), enter = Intern("XdndEnter"), position = Intern("XdndPosition"),
               status = Intern("XdndStatus"), drop = Intern("XdndDrop"), finished = Intern("XdndFinished"),
               leave = Intern("XdndLeave"), selection = Intern("XdndSelection"), copy = Intern("XdndActionCopy"),
               uriList = Intern("text/uri-list");
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads a single 32-bit item. A property that is absent or not of type ATOM gives a count of
    // 0, which ends the run here.
    if (XGetWindowProperty(display, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) !=
            Success ||
        count != 1) {
        return Fail("the window is not XdndAware");
    }
    // Xlib returns format 32 items as longs, hence the Atom cast. The lower version wins: a window
    // announcing 4 is spoken to in 4, one announcing 6 in 5.
    const long version = std::min(5L, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);

    // Never mapped; it only gives the target an address for its replies and owns the selection.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Ownership comes before the first message, so the target's request for the data reaches this
    // program whenever it is made.
    XSetSelectionOwner(display, selection, source, CurrentTime);
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]), &rootX,
                          &rootY, &child);
    // The position message carries root coordinates in one long, x in the high 16 bits: (300, 200)
    // becomes 0x012C00C8.
    const long at = (static_cast<long>(rootX) << 16) | rootY;
    // One limit of 20 seconds covers both waits, for the status and for the finish.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    // The version sits in the top byte, 5 giving 0x05000000. Bit 0 stays clear: the offered types
    // fit in the message itself, here just one.
    Send(target, enter, static_cast<long>(source), version << 24, static_cast<long>(uriList), 0, 0);
    Send(target, position, static_cast<long>(source), 0, at, CurrentTime, static_cast<long>(copy));
    XEvent event{};
    bool accepted = false;
    bool answered = false;
    while (!answered && Next(event, deadline)) {
        if (event.type == ClientMessage && event.xclient.message_type == status) {
            // Bit 0 of the second long says whether the target would take a drop at this position.
            accepted = (event.xclient.data.l[1] & 1) != 0;
            answered = true;
        }
    }
    if (!answered) return Fail("no XdndStatus from the window");
    if (!accepted) {
        // Ends the drag on the target's side, which has already seen it enter.
        Send(target, leave, static_cast<long>(source), 0, 0, 0, 0);
        return Fail("the window refuses the drop");
    }
    Send(target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
    while (Next(event, deadline)) {
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion failed; it stays so for any target
            // other than text/uri-list.
            reply.xselection.property = None;
            if (request.target == uriList) {
                // The data must be on the requestor's window before the notify goes out, since
                // that event tells it to read the property. Format 8 makes the length a byte
                // count.
                XChangeProperty(display, request.requestor, request.property, uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == finished) {
            return 0;
        }
    }
    return Fail("the window never finished the drop");
}
