// Message boxes of the FLTK backend.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include <string>
#include <string_view>

#include "Backend.h"

namespace tk::fltk {

// Text, icon and one OK button, or the buttons Yes (the default) and No;
// modal, and at least as wide as the title bar needs to show the whole
// caption.
class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon, bool yesNo = false);
    [[nodiscard]] const char* Text() const;
    // OK, or Yes.
    [[nodiscard]] Fl_Return_Button& OkButton() const { return *okButton_; }
    // No; null in a box with OK alone.
    [[nodiscard]] Fl_Button* NoButton() const { return noButton_; }
    [[nodiscard]] bool AnsweredYes() const noexcept { return yes_; }

private:
    std::string text_;
    std::string caption_;
    Fl_Box* textBox_ = nullptr;
    Fl_Return_Button* okButton_ = nullptr;
    Fl_Button* noButton_ = nullptr;
    bool yes_ = false;
};

void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon);
bool AskYesNo(std::string_view text, std::string_view caption);

// Places a window centred over the program's window in front.
void CentreOverFrontWindow(Fl_Window& window);

}  // namespace tk::fltk
