// Message boxes of the FLTK backend.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Backend.h"

namespace tk::fltk {

// Text, icon and one OK button, or the buttons Yes (the default) and No, or
// a button for each answer given (the first the default, the last what
// Escape and the close box answer); modal, and at least as wide as the title
// bar needs to show the whole caption.
class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon, bool yesNo = false);
    // `answers` with their '&' mnemonics.
    MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon,
                  std::vector<std::string> answers);
    [[nodiscard]] const char* Text() const;
    // OK, or Yes, or the first answer.
    [[nodiscard]] Fl_Return_Button& OkButton() const { return *okButton_; }
    // No, or the last answer; null in a box with OK alone.
    [[nodiscard]] Fl_Button* NoButton() const { return buttons_.size() > 1 ? buttons_.back() : nullptr; }
    // Answer `index`'s button.
    [[nodiscard]] Fl_Button& Button(std::size_t index) const { return *buttons_.at(index); }
    [[nodiscard]] bool AnsweredYes() const noexcept { return answered_ == 0; }
    // The index of the answer chosen; the last one when the box was closed.
    [[nodiscard]] std::size_t Answered() const noexcept { return answered_; }

private:
    std::string text_;
    std::string caption_;
    std::vector<std::string> answers_;
    Fl_Box* textBox_ = nullptr;
    Fl_Return_Button* okButton_ = nullptr;
    std::vector<Fl_Button*> buttons_;
    std::size_t answered_;
};

void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon);
bool AskYesNo(std::string_view text, std::string_view caption);
std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers);

// Places a window centred over the program's window in front.
void CentreOverFrontWindow(Fl_Window& window);

}  // namespace tk::fltk
