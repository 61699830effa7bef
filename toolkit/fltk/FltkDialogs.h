// Message boxes and file dialogs of the FLTK backend.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Return_Button.H>

#include <optional>
#include <string>
#include <string_view>

#include "Backend.h"

namespace tk::fltk {

// Text, icon and one OK button; modal.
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

// "Wave file (*.wav)|*.wav" in FLTK's file chooser notation.
std::string ToFlFilter(std::string_view filter);

std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request);

}  // namespace tk::fltk
