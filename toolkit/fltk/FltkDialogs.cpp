// Message boxes.
#include "FltkDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "FltkForm.h"
#include "X11Hints.h"

namespace tk::fltk {

namespace {

constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kTextWidthLimit = 440;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kTextSize = 12;
// What a title bar needs beside its caption: the window menu, the close
// button and the frame, at the sizes common themes give them.
constexpr int kTitleBarExtra = 96;
// Title bars show their caption in bold, often larger than a box's text.
constexpr int kCaptionSize = 14;

class IconBox : public Fl_Widget {
public:
    IconBox(int x, int y, backend::MessageIcon icon) : Fl_Widget(x, y, kIconSize, kIconSize), icon_(icon) {}

protected:
    void draw() override {
        const bool error = icon_ == backend::MessageIcon::Error;
        fl_color(error ? fl_rgb_color(204, 32, 32) : fl_rgb_color(32, 96, 200));
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        if (icon_ == backend::MessageIcon::Question) {
            // A white "?".
            fl_font(FL_HELVETICA_BOLD, 24);
            fl_draw("?", x(), y(), w(), h(), FL_ALIGN_CENTER);
        } else if (error) {
            // A white cross.
            fl_line_style(FL_SOLID | FL_CAP_ROUND, 4);
            fl_line(x() + 10, y() + 10, x() + 22, y() + 22);
            fl_line(x() + 22, y() + 10, x() + 10, y() + 22);
            fl_line_style(0);
        } else {
            // A white "i".
            fl_pie(x() + 13, y() + 6, 6, 6, 0, 360);
            fl_rectf(x() + 14, y() + 14, 4, 12);
        }
    }

private:
    backend::MessageIcon icon_;
};

// To the window the box belonged to, as a window manager gives it back; there
// may be none to do so.
void GiveKeyboardBack(Fl_Window* owner) {
    if (owner != nullptr && owner->shown() && owner->visible()) Activate(*owner);
}

}  // namespace

MessageWindow::MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon, bool yesNo)
    : Fl_Double_Window(100, 100), text_(text), caption_(caption) {
    fl_font(FL_HELVETICA, kTextSize);
    int textW = kTextWidthLimit, textH = 0;
    fl_measure(text_.c_str(), textW, textH, 0);
    if (textW > kTextWidthLimit) {
        // One long line: let it wrap at the limit.
        textW = kTextWidthLimit;
        textH = 0;
        fl_measure(text_.c_str(), textW, textH, 0);
        textW = kTextWidthLimit;
    }
    // FLTK wraps a label a little inside its box; leave it room so the
    // measured lines stay whole.
    textW += 12;
    const int bodyH = std::max(kIconSize, textH);
    fl_font(FL_HELVETICA_BOLD, kCaptionSize);
    const int captionW = static_cast<int>(fl_width(caption_.c_str())) + kTitleBarExtra;
    const int buttonsW = yesNo ? 2 * kButtonWidth + kMargin : kButtonWidth;
    const int width = std::max({kMargin + kIconSize + kMargin + textW + kMargin, buttonsW + 2 * kMargin, captionW});
    const int height = kMargin + bodyH + kMargin + kButtonHeight + kMargin;
    size(width, height);
    color(ToFlColor(TColor::clBtnFace));

    begin();
    new IconBox(kMargin, kMargin, icon);
    textBox_ = new Fl_Box(2 * kMargin + kIconSize, kMargin, textW, bodyH);
    textBox_->label(text_.c_str());
    textBox_->labelfont(FL_HELVETICA);
    textBox_->labelsize(kTextSize);
    textBox_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
    const int buttonsX = (width - buttonsW) / 2, buttonsY = height - kMargin - kButtonHeight;
    okButton_ = new Fl_Return_Button(buttonsX, buttonsY, kButtonWidth, kButtonHeight, yesNo ? "&Yes" : "OK");
    okButton_->labelsize(kTextSize);
    okButton_->callback([](Fl_Widget* button, void* box) {
        static_cast<MessageWindow*>(box)->yes_ = true;
        button->window()->hide();
    }, this);
    if (yesNo) {
        // Y and N answer too, as in a system's box; Escape and the close box say No.
        okButton_->shortcut('y');
        noButton_ = new Fl_Button(buttonsX + kButtonWidth + kMargin, buttonsY, kButtonWidth, kButtonHeight, "&No");
        noButton_->labelsize(kTextSize);
        noButton_->shortcut('n');
        noButton_->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    }
    end();

    label(caption_.c_str());
    set_modal();
    CentreOverFrontWindow(*this);
}

void CentreOverFrontWindow(Fl_Window& window) {
    Fl_Window* over = Fl::first_window();
    while (over && over->parent()) over = over->window();
    if (over && over != &window) {
        window.position(over->x() + (over->w() - window.w()) / 2, over->y() + (over->h() - window.h()) / 2);
    } else {
        window.position((Fl::w() - window.w()) / 2, (Fl::h() - window.h()) / 2);
    }
}

const char* MessageWindow::Text() const { return textBox_->label(); }

void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon) {
    Fl_Window* owner = Fl::first_window();
    MessageWindow box(text, caption, icon);
    box.show();
    // One OK button and no sizing, minimising or maximising, as a system
    // message box has.
    SetFrameHints(box, {}, owner, Tie::Owner);
    Activate(box);
    while (box.shown()) Fl::wait();
    GiveKeyboardBack(owner);
}

bool AskYesNo(std::string_view text, std::string_view caption) {
    Fl_Window* owner = Fl::first_window();
    MessageWindow box(text, caption, backend::MessageIcon::Question, true);
    box.show();
    SetFrameHints(box, {}, owner, Tie::Owner);
    Activate(box);
    while (box.shown()) Fl::wait();
    GiveKeyboardBack(owner);
    return box.AnsweredYes();
}

}  // namespace tk::fltk
