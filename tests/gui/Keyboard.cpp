// What the end-to-end scripts need of the X server beside xdotool, so that
// they type only what they can check:
//   vorn_gui_keyboard bind TEXT
//       gives every character of the UTF-8 TEXT that no key has a spare key
//       code of its own, for good. xdotool would otherwise bind a spare key
//       for each such character only while it presses it, and a program
//       that reads the keyboard map late (a busy machine) then reads another
//       character. "xdotool key U<hex code point>" then presses it.
//   vorn_gui_keyboard offer TEXT [SECONDS]
//       puts TEXT on the clipboard, as a program whose text was copied: serves
//       it until another owner takes the clipboard or the seconds (60 unless
//       told) are over. Prints "asked" (and flushes) when a program first
//       asks what the clipboard holds: Wine does so as soon as it sees the
//       clipboard change, before anything can be pasted from it there.
//   vorn_gui_keyboard clear-clipboard
//       leaves the clipboard without an owner.
//   vorn_gui_keyboard clipboard [SECONDS]
//       waits (5 s unless told) for a program to own the clipboard, then
//       prints its text (UTF-8) as it is, without a line end.
// Exits 1 with a message when it cannot.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace {

Display* display = nullptr;

int Fail(const std::string& what) {
    std::fprintf(stderr, "vorn_gui_keyboard: %s\n", what.c_str());
    return 1;
}

void Pause() {
    struct timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
}

std::vector<char32_t> Decode(const std::string& text) {
    std::vector<char32_t> characters;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? byte : byte & (0x7Fu >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        characters.push_back(c);
        i += length;
    }
    return characters;
}

// The key symbol of a character, as Xlib's XStringToKeysym("U....") gives it.
KeySym SymbolOf(char32_t c) { return c < 0x100 ? static_cast<KeySym>(c) : static_cast<KeySym>(c | 0x01000000); }

int Bind(const std::string& text) {
    int low = 0, high = 0;
    XDisplayKeycodes(display, &low, &high);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(low), high - low + 1, &perCode);
    if (map == nullptr) return Fail("no keyboard map");
    std::set<KeySym> present;
    std::vector<int> spare;
    for (int code = low; code <= high; ++code) {
        bool empty = true;
        for (int k = 0; k < perCode; ++k) {
            const KeySym symbol = map[(code - low) * perCode + k];
            if (symbol != NoSymbol) {
                empty = false;
                present.insert(symbol);
            }
        }
        if (empty) spare.push_back(code);
    }
    XFree(map);
    for (const char32_t c : Decode(text)) {
        if (c < 0x80) continue;
        const KeySym symbol = SymbolOf(c);
        if (present.count(symbol) == 0) {
            // The spare codes from the top: xdotool takes its scratch key
            // from the bottom.
            if (spare.empty()) return Fail("no spare key code left");
            KeySym both[2] = {symbol, symbol};
            XChangeKeyboardMapping(display, spare.back(), 2, both, 1);
            spare.pop_back();
            present.insert(symbol);
        }
    }
    XSync(display, False);
    return 0;
}

int Clipboard(double seconds) {
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "VORN_CLIPBOARD", False);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (XGetSelectionOwner(display, clipboard) == None) {
        if (std::chrono::steady_clock::now() >= deadline) return Fail("nobody owns the clipboard");
        Pause();
    }
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    // Asked again each second: Wine, taking the clipboard over from the
    // program copied from, may miss a request meanwhile.
    auto again = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() >= again) {
            XConvertSelection(display, clipboard, utf8, property, window, CurrentTime);
            XFlush(display);
            again += std::chrono::seconds(1);
        }
        XEvent event{};
        if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
            if (event.xselection.property == None) return Fail("the clipboard's owner gave no text");
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count,
                                   &after, &data) != Success || format != 8) {
                return Fail("the clipboard's text could not be read");
            }
            std::fwrite(data, 1, count, stdout);
            XFree(data);
            return 0;
        }
        if (std::chrono::steady_clock::now() >= deadline) return Fail("the clipboard's owner did not answer");
        Pause();
    }
}

int Offer(const std::string& text, double seconds) {
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom textAtom = XInternAtom(display, "TEXT", False);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window) return Fail("could not take the clipboard");
    XFlush(display);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
    bool asked = false;
    while (std::chrono::steady_clock::now() < deadline) {
        if (XPending(display) == 0) {
            Pause();
            continue;
        }
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type == SelectionClear) return 0;
        if (event.type != SelectionRequest) continue;
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        const Atom property = request.property != None ? request.property : request.target;
        reply.xselection.property = None;
        if (request.target == targets) {
            const Atom offered[] = {targets, utf8, XA_STRING, textAtom};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 4);
            reply.xselection.property = property;
        } else if (request.target == utf8 || request.target == textAtom ||
                   (request.target == XA_STRING && ascii)) {
            XChangeProperty(display, request.requestor, property, request.target == XA_STRING ? XA_STRING : utf8, 8,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
            reply.xselection.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, &reply);
        XFlush(display);
        if (!asked) {
            asked = true;
            std::printf("asked\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Fail("usage: bind TEXT | offer TEXT [SECONDS] | clear-clipboard | clipboard [SECONDS]");
    display = XOpenDisplay(nullptr);
    if (display == nullptr) return Fail("no display");
    const std::string command = argv[1];
    if (command == "bind" && argc == 3) return Bind(argv[2]);
    if (command == "clear-clipboard") {
        XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False), None, CurrentTime);
        XSync(display, False);
        return 0;
    }
    if (command == "offer" && argc >= 3) return Offer(argv[2], argc > 3 ? std::atof(argv[3]) : 60.0);
    if (command == "clipboard") return Clipboard(argc > 2 ? std::atof(argv[2]) : 5.0);
    return Fail("unknown command " + command);
}
