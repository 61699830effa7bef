// Message boxes.
#include "FltkDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cctype>
#include <utility>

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
    : MessageWindow(text, caption, icon, yesNo ? std::vector<std::string>{"&Yes", "&No"} : std::vector<std::string>{}) {}

MessageWindow::MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon,
                             std::vector<std::string> answers)
    : Fl_Double_Window(100, 100), text_(text), caption_(caption), answers_(std::move(answers)) {
    const bool okOnly = answers_.empty();
    if (okOnly) answers_ = {"OK"};
    answered_ = answers_.size() - 1;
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
    // Each button as wide as its caption needs, at least the usual width.
    std::vector<int> buttonW;
    int buttonsW = 0;
    for (const std::string& answer : answers_) {
        int w = 0, h = 0;
        fl_measure(answer.c_str(), w, h, 0);
        buttonW.push_back(std::max(kButtonWidth, w + 2 * kMargin));
        buttonsW += buttonW.back() + (buttonsW == 0 ? 0 : kMargin);
    }
    fl_font(FL_HELVETICA_BOLD, kCaptionSize);
    const int captionW = static_cast<int>(fl_width(caption_.c_str())) + kTitleBarExtra;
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
    int buttonX = (width - buttonsW) / 2;
    const int buttonsY = height - kMargin - kButtonHeight;
    for (std::size_t i = 0; i < answers_.size(); ++i) {
        Fl_Button* button = nullptr;
        if (i == 0) {
            okButton_ = new Fl_Return_Button(buttonX, buttonsY, buttonW[i], kButtonHeight);
            button = okButton_;
        } else {
            button = new Fl_Button(buttonX, buttonsY, buttonW[i], kButtonHeight);
        }
        buttonX += buttonW[i] + kMargin;
        button->label(answers_[i].c_str());
        button->labelsize(kTextSize);
        // The letter after '&' answers too, as in a system's box; Escape
        // and the close box give the last answer.
        if (const auto mark = answers_[i].find('&'); !okOnly && mark + 1 < answers_[i].size()) {
            button->shortcut(std::tolower(static_cast<unsigned char>(answers_[i][mark + 1])));
        }
        button->user_data(reinterpret_cast<void*>(i));
        button->callback([](Fl_Widget* pressed, void* index) {
            static_cast<MessageWindow*>(pressed->window())->answered_ = reinterpret_cast<std::size_t>(index);
            pressed->window()->hide();
        });
        buttons_.push_back(button);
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

std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) {
    Fl_Window* owner = Fl::first_window();
    MessageWindow box(text, caption, backend::MessageIcon::Question, answers);
    box.show();
    SetFrameHints(box, {}, owner, Tie::Owner);
    Activate(box);
    while (box.shown()) Fl::wait();
    GiveKeyboardBack(owner);
    return box.Answered();
}

}  // namespace tk::fltk
