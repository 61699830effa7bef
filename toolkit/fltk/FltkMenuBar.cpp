/*
 * Lets the menu bar be worked from the keyboard. MenuKeys watches the events its window hands it
 * and switches the bar's keyboard mode on or off for F10 or a lone Alt. The mode is held in
 * highlighted_: the index of a top-level item, or negative when off. While it is on, the bar holds
 * the focus, and handle moves the highlight or runs the item; leaving hands the focus back.
 */
#include "FltkMenuBar.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace tk::fltk {

namespace {

bool IsAlt(int key) { return key == FL_Alt_L || key == FL_Alt_R; }

void Toggle(MenuBar& bar) {
    if (bar.Highlighted() >= 0) {
        bar.LeaveKeyboardMode();
    } else {
        bar.EnterKeyboardMode();
    }
}

}  // namespace

MenuBar::MenuBar(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}

// next() steps over a sub-menu's contents, so only top-level items count. With x() 0 and measured
// widths 30 and 40, the items start at 6 and 52.
std::vector<Rect> MenuBar::ItemBounds() const {
    std::vector<Rect> bounds;
    if (!menu()) return bounds;
    int left = x() + 6;
    for (const Fl_Menu_Item* item = menu(); item->text; item = item->next()) {
        const int width = item->measure(nullptr, this) + 16;
        bounds.push_back({left, y(), width, h()});
        left += width;
    }
    return bounds;
}

int MenuBar::ItemCount() const { return static_cast<int>(ItemBounds().size()); }

void MenuBar::EnterKeyboardMode() {
    if (ItemCount() == 0) return;
    highlighted_ = 0;
    // If the bar already has the focus, the earlier widget stays remembered; otherwise leaving
    // would return the focus to the bar itself.
    if (Fl::focus() != this) previousFocus_ = Fl::focus();
    Fl::focus(this);
    redraw();
}

void MenuBar::LeaveKeyboardMode() {
    if (highlighted_ < 0) return;
    // Cleared before the focus moves, so the FL_UNFOCUS this causes no longer enters handle's
    // keyboard-mode branch.
    highlighted_ = -1;
    Fl_Widget* back = previousFocus_;
    previousFocus_ = nullptr;
    if (Fl::focus() == this) {
        // A widget of another window is not given the focus; this bar's window takes it instead.
        if (back && back->window() == window()) {
            Fl::focus(back);
        } else {
            Fl::focus(window());
        }
    }
    redraw();
}

void MenuBar::Run() {
    // The item is looked up first, since LeaveKeyboardMode resets the index.
    const Fl_Menu_Item* item = menu();
    for (int i = 0; i < highlighted_; ++i) item = item->next();
    // Focus goes back first: the command may show modal windows.
    LeaveKeyboardMode();
    picked(item);
}

int MenuBar::handle(int event) {
    if (highlighted_ >= 0) {
        switch (event) {
            case FL_FOCUS:
                return 1;
            // The focus has already gone elsewhere, so the remembered widget is dropped, not
            // restored.
            case FL_UNFOCUS:
                highlighted_ = -1;
                previousFocus_ = nullptr;
                redraw();
                return 1;
            case FL_PUSH:
                LeaveKeyboardMode();
                break;
            case FL_KEYBOARD: {
                const int count = ItemCount();
                switch (Fl::event_key()) {
                    // Adding count keeps the remainder from going negative: from 0 of 3 items, (0
                    // + 3 - 1) % 3 gives 2, the last.
                    case FL_Left: highlighted_ = (highlighted_ + count - 1) % count; redraw(); return 1;
                    case FL_Right: highlighted_ = (highlighted_ + 1) % count; redraw(); return 1;
                    case FL_Home: highlighted_ = 0; redraw(); return 1;
                    case FL_End: highlighted_ = count - 1; redraw(); return 1;
                    case FL_Enter:
                    case FL_KP_Enter:
                    case FL_Down:
                    case ' ':
                        Run();
                        return 1;
                    case FL_Escape: LeaveKeyboardMode(); return 1;
                    default:
                        // F10 and Alt go on to the window; other keys do
                        // nothing while the bar is highlighted.
                        return Fl::event_key() == FL_F + 10 || IsAlt(Fl::event_key()) ? 0 : 1;
                }
            }
            case FL_SHORTCUT:
                return 0;
            default:
                break;
        }
    }
    return Fl_Menu_Bar::handle(event);
}

void MenuBar::draw() {
    Fl_Menu_Bar::draw();
    if (highlighted_ < 0) return;
    const auto bounds = ItemBounds();
    // An index past the last item gets no highlight, as bounds has no entry for it.
    if (highlighted_ >= static_cast<int>(bounds.size())) return;
    const Fl_Menu_Item* item = menu();
    for (int i = 0; i < highlighted_; ++i) item = item->next();
    const Rect& b = bounds[static_cast<std::size_t>(highlighted_)];
    // As the bar shows an item pulled down with the mouse.
    item->draw(b.X, b.Y, b.W, b.H, this, 1);
}

bool MenuKeys::Handle(int event, MenuBar* bar) {
    if (!bar) return false;
    const int key = Fl::event_key();
    switch (event) {
        case FL_KEYBOARD:
        case FL_SHORTCUT:
            if (key == FL_F + 10 && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0) {
                // Disarmed here too, so a later Alt release does not toggle the bar a second time.
                altAlone_ = false;
                Toggle(*bar);
                return true;
            }
            // Alt opens the bar only when released with no other key
            // pressed in between, so Alt with a letter or a click keeps its
            // usual meaning.
            altAlone_ = IsAlt(key) && (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_META)) == 0;
            return false;
        case FL_KEYUP:
            if (IsAlt(key) && altAlone_) {
                altAlone_ = false;
                Toggle(*bar);
                return true;
            }
            altAlone_ = false;
            return false;
        case FL_PUSH:
            altAlone_ = false;
            return false;
        default:
            return false;
    }
}

}  // namespace tk::fltk
