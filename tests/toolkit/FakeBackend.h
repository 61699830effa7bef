// A window system in memory: every peer keeps what the toolkit told it, so
// the portable core can be checked without a display, on any platform.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend.h"

namespace vorn::test {

// Takes the place of a real window system by recording calls in public fields and giving back
// answers that a test has set. The backend makes forms, and a form makes memos and bars; each
// maker hands the new peer to its caller and keeps a plain pointer through which a test can reach
// it. Those pointers own nothing and dangle once the caller destroys the peer. Events go the other
// way: callbacks from the toolkit are stored, and a test calls them to play a resize, a file drop
// or a menu click.
class FakeMemo : public tk::backend::MemoPeer {
public:
    [[nodiscard]] std::string Text() const override { return Content; }
    void SetText(std::string_view text) override { Content = text; }
    // Adds the text exactly as given, with no line break of its own, so the caller has to send the
    // separator: a line added below an empty one arrives as "\nfirst".
    void Append(std::string_view text) override { Content += text; }
    void SetBounds(const tk::TBounds& bounds) override { Bounds = bounds; }
    std::string Content;
    tk::TBounds Bounds;
};

// Its clock stands still unless a test moves it.
class FakeBar : public tk::backend::ProgressBarPeer {
public:
    // Every call is logged in Shown, but Painted follows only when a repaint is asked for. With
    // {0, 1000, 100} painted and {0, 1000, 200} then sent without a repaint, Painted still ends in
    // 100.
    void Update(int min, int max, int position, bool repaint) override {
        Shown.push_back({min, max, position});
        if (repaint) Painted = Shown.back();
    }
    void SetBounds(const tk::TBounds& bounds) override { Bounds = bounds; }
    [[nodiscard]] std::chrono::steady_clock::time_point Now() const override { return Time; }
    std::vector<std::vector<int>> Shown;  // min, max, position, each update
    std::vector<int> Painted;             // the last state on the screen
    tk::TBounds Bounds;
    std::chrono::steady_clock::time_point Time{};
};

class FakeForm : public tk::backend::FormPeer {
public:
    std::unique_ptr<tk::backend::MemoPeer> CreateMemo(const tk::MemoDescription& description) override {
        auto memo = std::make_unique<FakeMemo>();
        memo->Bounds = description.Bounds;
        // Taken before the return moves ownership out; the index in the list is the order of
        // creation.
        Memos.push_back(memo.get());
        return memo;
    }
    std::unique_ptr<tk::backend::ProgressBarPeer> CreateProgressBar(const tk::ProgressBarDescription& description) override {
        auto bar = std::make_unique<FakeBar>();
        bar->Bounds = description.Bounds;
        Bars.push_back(bar.get());
        return bar;
    }
    void SetMenu(std::vector<tk::backend::MenuEntry> entries) override { Menu = std::move(entries); }
    void OnClientResize(std::function<void(int, int)> resized) override { Resize = std::move(resized); }
    void Show() override { Shown = true; }
    void Hide() override { Shown = false; }
    [[nodiscard]] bool Visible() const override { return Shown; }
    // Returns at once instead of waiting for the window to close, and leaves Shown as it was.
    void ShowModal() override { ++ModalShows; }
    void AcceptFiles(std::function<void(std::vector<std::string>)> dropped) override { Drop = std::move(dropped); }

    std::vector<FakeMemo*> Memos;
    std::vector<FakeBar*> Bars;
    std::vector<tk::backend::MenuEntry> Menu;
    std::function<void(int, int)> Resize;
    std::function<void(std::vector<std::string>)> Drop;  // set while the form takes files
    bool Shown = false;
    int ModalShows = 0;
};

struct FakeMessage {
    std::string Text, Caption;
    tk::backend::MessageIcon Icon;
    bool operator==(const FakeMessage&) const = default;
};

class FakeBackend : public tk::backend::Backend {
public:
    void Initialize() override {}
    void SetTitle(std::string_view) override {}
    void SetIcon(const char* const*) override {}
    std::unique_ptr<tk::backend::FormPeer> CreateForm(const tk::FormDescription&) override {
        auto form = std::make_unique<FakeForm>();
        Forms.push_back(form.get());
        return form;
    }
    // The main form "closes" as soon as it has started.
    void Run(tk::backend::FormPeer& mainForm, const std::function<void()>& started) override {
        // Shown first, so the starting callback finds the form visible; what the callback throws
        // passes on to the caller.
        mainForm.Show();
        started();
    }
    void ShowMessageBox(std::string_view text, std::string_view caption, tk::backend::MessageIcon icon) override {
        // Recorded before Showing runs, so that callback already finds this message at the end of
        // the list.
        Messages.push_back({std::string(text), std::string(caption), icon});
        if (Showing) Showing();
    }
    bool AskYesNo(std::string_view text, std::string_view caption) override {
        Messages.push_back({std::string(text), std::string(caption), tk::backend::MessageIcon::Question});
        if (Showing) Showing();
        // Read after Showing has run, so the callback can still change the answer.
        return AnswerYes;
    }
    std::size_t Ask(std::string_view text, std::string_view caption, const std::vector<std::string>& answers) override {
        Messages.push_back({std::string(text), std::string(caption), tk::backend::MessageIcon::Question});
        AskedAnswers.push_back(answers);
        if (Showing) Showing();
        // Not checked against the number of answers, so a test can set 7 for three answers and see
        // what the caller makes of it.
        return AskAnswer;
    }
    std::optional<std::string> ExecuteFileDialog(const tk::backend::FileDialogRequest& request) override {
        Requests.push_back(request);
        return Answer;
    }

    void DiscardInput() override { ++Discards; }

    std::vector<FakeForm*> Forms;
    int Discards = 0;
    std::vector<FakeMessage> Messages;
    std::vector<tk::backend::FileDialogRequest> Requests;
    std::optional<std::string> Answer;
    bool AnswerYes = false;
    std::size_t AskAnswer = 0;
    std::vector<std::vector<std::string>> AskedAnswers;  // the captions of each question
    std::function<void()> Showing;  // called while a message box is up
};

}  // namespace vorn::test
