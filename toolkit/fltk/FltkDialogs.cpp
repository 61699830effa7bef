// Message boxes and file dialogs.
#include "FltkDialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_Return_Button.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "FltkForm.h"

namespace tk::fltk {

namespace {

constexpr int kMargin = 14;
constexpr int kIconSize = 32;
constexpr int kTextWidthLimit = 440;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 24;
constexpr int kTextSize = 12;

class IconBox : public Fl_Widget {
public:
    IconBox(int x, int y, backend::MessageIcon icon) : Fl_Widget(x, y, kIconSize, kIconSize), icon_(icon) {}

protected:
    void draw() override {
        const bool error = icon_ == backend::MessageIcon::Error;
        fl_color(error ? fl_rgb_color(204, 32, 32) : fl_rgb_color(32, 96, 200));
        fl_pie(x(), y(), w(), h(), 0, 360);
        fl_color(FL_WHITE);
        if (error) {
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

}  // namespace

MessageWindow::MessageWindow(std::string_view text, std::string_view caption, backend::MessageIcon icon)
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
    const int width = std::max(kMargin + kIconSize + kMargin + textW + kMargin, kButtonWidth + 2 * kMargin);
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
    okButton_ = new Fl_Return_Button((width - kButtonWidth) / 2, height - kMargin - kButtonHeight, kButtonWidth,
                                     kButtonHeight, "OK");
    okButton_->labelsize(kTextSize);
    okButton_->callback([](Fl_Widget* button, void*) { button->window()->hide(); });
    end();

    label(caption_.c_str());
    set_modal();
    // Over the window that is in front, as a system message box would be.
    if (Fl_Window* over = Fl::first_window()) {
        position(over->x() + (over->w() - width) / 2, over->y() + (over->h() - height) / 2);
    } else {
        position((Fl::w() - width) / 2, (Fl::h() - height) / 2);
    }
}

const char* MessageWindow::Text() const { return textBox_->label(); }

void ShowMessageBox(std::string_view text, std::string_view caption, backend::MessageIcon icon) {
    MessageWindow box(text, caption, icon);
    box.show();
    while (box.shown()) Fl::wait();
}

std::string ToFlFilter(std::string_view filter) {
    // "Description|pattern|Description|pattern" to FLTK's
    // "Description (pattern)\tDescription (pattern)".
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto bar = filter.find('|', start);
        parts.emplace_back(filter.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    std::string result;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string description = parts[i];
        const std::string& pattern = parts[i + 1];
        // FLTK takes the pattern from the parentheses; a description that
        // already shows it would otherwise show it twice.
        const std::string shown = "(" + pattern + ")";
        if (description.size() >= shown.size() &&
            description.compare(description.size() - shown.size(), shown.size(), shown) == 0) {
            description.erase(description.size() - shown.size());
            while (!description.empty() && description.back() == ' ') description.pop_back();
        }
        // Several patterns are "a;b" here and "{a,b}" to FLTK.
        std::string flPattern = pattern;
        if (flPattern.find(';') != std::string::npos) {
            std::replace(flPattern.begin(), flPattern.end(), ';', ',');
            flPattern = "{" + flPattern + "}";
        }
        if (!result.empty()) result += '\t';
        result += description + " (" + flPattern + ")";
    }
    return result;
}

std::optional<std::string> ExecuteFileDialog(const backend::FileDialogRequest& request) {
    namespace fs = std::filesystem;
    std::error_code error;
    std::string directory = fs::current_path(error).string();
    const fs::path offered(request.FileName);
    if (!request.FileName.empty() && offered.has_parent_path() && fs::is_directory(offered.parent_path(), error)) {
        directory = offered.parent_path().string();
    }
    const std::string pattern = ToFlFilter(request.Filter);
    Fl_File_Chooser chooser(directory.c_str(), pattern.empty() ? nullptr : pattern.c_str(),
                            request.FileMustExist ? Fl_File_Chooser::SINGLE : Fl_File_Chooser::CREATE,
                            request.Title.c_str());
    if (!request.FileName.empty()) chooser.value(request.FileName.c_str());
    chooser.show();
    while (chooser.shown()) Fl::wait();
    const char* chosen = chooser.value();
    if (!chosen || !*chosen) return std::nullopt;
    std::string name(chosen);
    if (request.Kind == FileDialogKind::Save && request.OverwritePrompt && fs::exists(name, error)) {
        if (fl_choice("%s already exists.\nDo you want to replace it?", "No", "Yes", nullptr, name.c_str()) != 1) {
            return std::nullopt;
        }
    }
    return name;
}

}  // namespace tk::fltk
