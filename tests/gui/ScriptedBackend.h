// The real FLTK backend with the two things a test cannot click through
// answered from a script: file dialogs and message boxes. Windows, menus, the
// log and the progress bar are FLTK's own.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Backend.h"

namespace vorn::test {

struct ShownMessage {
    std::string Text;
    std::string Caption;
    tk::backend::MessageIcon Icon;
    bool operator==(const ShownMessage&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const ShownMessage& m) {
        return out << '{' << m.Caption << ": " << m.Text << " (icon " << static_cast<int>(m.Icon) << ")}";
    }
};

class ScriptedBackend : public tk::backend::Backend {
public:
    ScriptedBackend() : real_(tk::backend::CreatePlatformBackend()) {}

    void Initialize() override { real_->Initialize(); }
    void SetTitle(std::string_view title) override { real_->SetTitle(title); }
    void SetIcon(const char* const* xpm) override { real_->SetIcon(xpm); }
    std::unique_ptr<tk::backend::FormPeer> CreateForm(const tk::FormDescription& description) override {
        return real_->CreateForm(description);
    }
    void Run(tk::backend::FormPeer& mainForm, const std::function<void()>& started) override {
        real_->Run(mainForm, started);
    }

    void ShowMessageBox(std::string_view text, std::string_view caption, tk::backend::MessageIcon icon) override {
        Messages.push_back({std::string(text), std::string(caption), icon});
    }

    // Yes/No questions are answered from YesNoAnswers, No when it runs out.
    bool AskYesNo(std::string_view text, std::string_view caption) override {
        Messages.push_back({std::string(text), std::string(caption), tk::backend::MessageIcon::Question});
        if (YesNoAnswers.empty()) return false;
        const bool answer = YesNoAnswers.front();
        YesNoAnswers.pop_front();
        return answer;
    }

    // Questions with answers of their own are answered from AskAnswers, the
    // last answer (closing the box) when it runs out.
    std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) override {
        Messages.push_back({std::string(text), std::string(caption), tk::backend::MessageIcon::Question});
        AskedAnswers.push_back(answers);
        if (AskAnswers.empty()) return answers.size() - 1;
        const std::size_t answer = AskAnswers.front();
        AskAnswers.pop_front();
        return answer;
    }

    std::optional<std::string> ExecuteFileDialog(const tk::backend::FileDialogRequest& request) override {
        Requests.push_back(request);
        if (FileAnswers.empty()) return std::nullopt;  // as if cancelled
        auto answer = FileAnswers.front();
        FileAnswers.pop_front();
        return answer;
    }

    void DiscardInput() override { real_->DiscardInput(); }

    std::deque<std::optional<std::string>> FileAnswers;
    std::deque<bool> YesNoAnswers;
    std::deque<std::size_t> AskAnswers;
    std::vector<std::vector<std::string>> AskedAnswers;  // the captions of each question
    std::vector<tk::backend::FileDialogRequest> Requests;
    std::vector<ShownMessage> Messages;

private:
    std::unique_ptr<tk::backend::Backend> real_;
};

}  // namespace vorn::test
