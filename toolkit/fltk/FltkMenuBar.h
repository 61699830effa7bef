// A form's menu bar, usable from the keyboard as well: F10 or a lone Alt
// highlights the first item, Left and Right move the highlight, Enter (or
// Space, or Down) runs the item, and Escape, F10, Alt or a click elsewhere
// leaves the bar. The items have no shortcuts of their own.
#pragma once

#include <FL/Fl_Menu_Bar.H>

#include <vector>

namespace tk::fltk {

struct Rect {
    int X, Y, W, H;
};

class MenuBar : public Fl_Menu_Bar {
public:
    MenuBar(int x, int y, int w, int h);
    int handle(int event) override;

    // Where each top-level item sits, in window coordinates, in menu order:
    // the sums Fl_Menu_Bar draws with.
    [[nodiscard]] std::vector<Rect> ItemBounds() const;
    // The item highlighted from the keyboard, or -1.
    [[nodiscard]] int Highlighted() const noexcept { return highlighted_; }
    void EnterKeyboardMode();
    void LeaveKeyboardMode();

protected:
    void draw() override;

private:
    [[nodiscard]] int ItemCount() const;
    void Run();

    int highlighted_ = -1;
    Fl_Widget* previousFocus_ = nullptr;
};

// Sends F10 and a lone Alt of a window to its menu bar. Called from the
// window's handle() before anything else sees the event; true when used.
class MenuKeys {
public:
    bool Handle(int event, MenuBar* bar);

private:
    bool altAlone_ = false;
};

}  // namespace tk::fltk
