// The window program's conversion, timed as a user meets it: the program
// starts, shows its main window, takes the input and the output through the
// real commands (the file dialogs answered with the given names), converts
// with the progress bar on the screen, and ends. window-benchmark.sh times
// it against the command-line converter on the same file.
//
//   vorn_window_conversion_bench INPUT.wav OUTPUT.wav
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "Backend.h"
#include "Forms.h"
#include "Unit1.h"
#include "Unit2.h"

namespace {

// The system's backend, with the file dialogs answered from a list and any
// message box counted as a failure: the input must be accepted silently.
class AnsweringBackend : public tk::backend::Backend {
public:
    explicit AnsweringBackend(std::deque<std::string> answers)
        : real_(tk::backend::CreatePlatformBackend()), answers_(std::move(answers)) {}

    void Initialize() override { real_->Initialize(); }
    void SetTitle(std::string_view title) override { real_->SetTitle(title); }
    void SetIcon(const char* const* xpm) override { real_->SetIcon(xpm); }
    [[nodiscard]] int PixelsPerInch() const override { return real_->PixelsPerInch(); }
    std::unique_ptr<tk::backend::FormPeer> CreateForm(const tk::FormDescription& description) override {
        return real_->CreateForm(description);
    }
    void Run(tk::backend::FormPeer& mainForm, const std::function<void()>& started) override {
        real_->Run(mainForm, started);
    }
    void ShowMessageBox(std::string_view text, std::string_view caption, tk::backend::MessageIcon) override {
        std::fprintf(stderr, "unexpected message box: %.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                     static_cast<int>(text.size()), text.data());
        ++Failures;
    }
    bool AskYesNo(std::string_view text, std::string_view caption) override {
        ShowMessageBox(text, caption, tk::backend::MessageIcon::Question);
        return false;
    }
    std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) override {
        ShowMessageBox(text, caption, tk::backend::MessageIcon::Question);
        return answers.size() - 1;
    }
    std::optional<std::string> ExecuteFileDialog(const tk::backend::FileDialogRequest&) override {
        if (answers_.empty()) return std::nullopt;
        std::string answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    void DiscardInput() override { real_->DiscardInput(); }

    int Failures = 0;

private:
    std::unique_ptr<tk::backend::Backend> real_;
    std::deque<std::string> answers_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s INPUT.wav OUTPUT.wav\n", argv[0]);
        return 2;
    }
    auto owned = std::make_unique<AnsweringBackend>(std::deque<std::string>{argv[1], argv[2]});
    AnsweringBackend& backend = *owned;
    tk::TApplication application(std::move(owned));
    application.Initialize();
    application.SetTitle("VORN WAV file converter");
    application.CreateForm(Form1);
    application.CreateForm(Form2);
    Form1->Show();
    application.Dispatch([] { Form1->OpeninputWAVfile1Click(Form1->OpeninputWAVfile1); });
    application.Dispatch([] { Form1->SelectoutputWAVfile1Click(Form1->SelectoutputWAVfile1); });
    application.Dispatch([] { Form1->Convert1Click(Form1->Convert1); });
    if (Form1->ProgressBar1->Position() == 0) {
        std::fprintf(stderr, "the progress bar never moved\n");
        return 1;
    }
    return backend.Failures == 0 ? 0 : 1;
}
