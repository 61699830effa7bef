// Message boxes of the FLTK backend.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include <string>
#include <string_view>

#include "Backend.h"

namespace tk::fltk {

// Text, icon and one OK button; modal, and at least as wide as the title
// bar needs to show the whole caption.
class MessageWindow : public Fl_Double_Window {
public:
    MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon);
    [[nodiscard]] const char* Text() const;
    [[nodiscard]] Fl_Return_Button& OkButton() const { return *okButton_; }

private:
    std::string text_;
    std::string caption_;
    Fl_Box* textBox_ = nullptr;
    Fl_Return_Button* okButton_ = nullptr;
};

void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon);

// Places a window centred over the program's window in front.
void CentreOverFrontWindow(Fl_Window& window);

}  // namespace tk::fltk
