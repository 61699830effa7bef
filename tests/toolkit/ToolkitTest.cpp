// The portable toolkit on a backend in memory: where aligned controls go,
// the lines of a memo, how a menu command and its errors are dispatched,
// dropped files and the starting command, and the progress bar's range
// error. No display and no window system.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "DroppedFiles.h"
#include "FakeBackend.h"
#include "Forms.h"
#include "Layout.h"

namespace vorn::test {
namespace {

using tk::TAlign;
using tk::TBounds;

std::vector<int> Box(const TBounds& b) { return {b.Left, b.Top, b.Width, b.Height}; }

struct AlignCase {
    const char* What;
    int Width, Height;
    std::vector<tk::PlacedControl> Controls;
    std::vector<std::vector<int>> Expected;
};

void PrintTo(const AlignCase& c, std::ostream* out) { *out << c.What; }

class AlignControlsTest : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignControlsTest, PlacesEachControl) {
    const auto& c = GetParam();
    const auto bounds = tk::AlignControls(c.Width, c.Height, c.Controls);
    std::vector<std::vector<int>> boxes;
    for (const auto& b : bounds) boxes.push_back(Box(b));
    EXPECT_EQ(boxes, c.Expected) << c.What;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlignControlsTest,
    testing::Values(
        // The main window: a memo that keeps its place, a bar at the bottom.
        AlignCase{"main window", 541, 188,
                  {{TAlign::alNone, {0, 0, 537, 169}}, {TAlign::alBottom, {0, 171, 541, 17}}},
                  {{0, 0, 537, 169}, {0, 171, 541, 17}}},
        AlignCase{"main window resized", 700, 400,
                  {{TAlign::alNone, {0, 0, 537, 169}}, {TAlign::alBottom, {0, 171, 541, 17}}},
                  {{0, 0, 537, 169}, {0, 383, 700, 17}}},
        // The help window's memo, maximised.
        AlignCase{"client fills", 1024, 749, {{TAlign::alClient, {0, 0, 363, 175}}}, {{0, 0, 1024, 749}}},
        // Top and bottom before left and right before client, whatever the
        // order the controls were made in; each takes the edge of what the
        // ones before it left.
        AlignCase{"passes in edge order", 200, 100,
                  {{TAlign::alClient, {0, 0, 1, 1}},
                   {TAlign::alLeft, {0, 0, 30, 1}},
                   {TAlign::alBottom, {0, 0, 1, 10}},
                   {TAlign::alRight, {0, 0, 20, 1}},
                   {TAlign::alTop, {0, 0, 1, 15}}},
                  {{30, 15, 150, 75}, {0, 15, 30, 75}, {0, 90, 200, 10}, {180, 15, 20, 75}, {0, 0, 200, 15}}},
        AlignCase{"two at one edge stack in making order", 100, 100,
                  {{TAlign::alTop, {0, 0, 1, 10}}, {TAlign::alTop, {0, 0, 1, 20}}},
                  {{0, 0, 100, 10}, {0, 10, 100, 20}}},
        // Too small a window: what is left never has a negative size.
        AlignCase{"too small", 50, 20,
                  {{TAlign::alTop, {0, 0, 1, 15}}, {TAlign::alBottom, {0, 0, 1, 15}}, {TAlign::alClient, {0, 0, 1, 1}}},
                  {{0, 0, 50, 15}, {0, 5, 50, 15}, {0, 15, 50, 0}}}),
    [](const testing::TestParamInfo<AlignCase>& info) {
        std::string name = info.param.What;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

tk::FormDescription MakeTestFormDescription() {
    using namespace tk;
    FormDescription description;
    description.Name = "TestForm";
    description.Caption = "Test";
    description.ClientWidth = 300;
    description.ClientHeight = 200;
    description.Menu = "Menu";
    description.Components = {
        MemoDescription{.Name = "Log", .Bounds = {0, 0, 100, 50}, .Align = TAlign::alNone, .Lines = {""}},
        MemoDescription{.Name = "Text", .Bounds = {0, 0, 10, 10}, .Align = TAlign::alClient, .Lines = {}},
        ProgressBarDescription{.Name = "Bar", .Bounds = {0, 0, 300, 17}, .Align = TAlign::alBottom},
        MainMenuDescription{.Name = "Menu", .Items = {{.Name = "Run1", .Caption = "Run", .OnClick = "Run1Click"}}},
        FileDialogDescription{.Name = "Dialog", .Kind = FileDialogKind::Save, .Filter = "Wave file (*.wav)|*.wav"},
    };
    return description;
}

const tk::FormDescription& TestFormDescription() {
    static const tk::FormDescription description = MakeTestFormDescription();
    return description;
}

struct TTestForm : tk::TForm {
    explicit TTestForm(tk::TComponent* owner) : tk::TForm(owner, TestFormDescription()) {
        ConnectHandler("Run1Click", [this](tk::TObject*) { OnRun(); });
        CheckHandlersConnected();
    }
    std::function<void()> OnRun = [] {};
};

class ToolkitTest : public testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<FakeBackend>();
        fake_ = backend.get();
        app_ = std::make_unique<tk::TApplication>(std::move(backend));
        app_->SetTitle("Title");
        app_->CreateForm(form_);
        peer_ = fake_->Forms.at(0);
    }

    FakeBackend* fake_ = nullptr;
    std::unique_ptr<tk::TApplication> app_;
    TTestForm* form_ = nullptr;
    FakeForm* peer_ = nullptr;
};

// The form places its aligned controls when made and whenever the backend
// reports a new client size; a control without alignment is left alone.
TEST_F(ToolkitTest, FormAlignsItsControlsAsTheClientAreaChanges) {
    FakeMemo& log = *peer_->Memos.at(0);
    FakeMemo& text = *peer_->Memos.at(1);
    FakeBar& bar = *peer_->Bars.at(0);
    EXPECT_EQ(Box(text.Bounds), (std::vector<int>{0, 0, 300, 183}));
    EXPECT_EQ(Box(bar.Bounds), (std::vector<int>{0, 183, 300, 17}));

    ASSERT_TRUE(peer_->Resize);
    peer_->Resize(640, 480);
    EXPECT_EQ(Box(text.Bounds), (std::vector<int>{0, 0, 640, 463}));
    EXPECT_EQ(Box(bar.Bounds), (std::vector<int>{0, 463, 640, 17}));
    EXPECT_EQ(Box(log.Bounds), (std::vector<int>{0, 0, 100, 50}));
}

// A memo's lines: its text split at '\n', with an empty box holding no line
// until one is added. What the user types is part of them.
TEST_F(ToolkitTest, MemoLinesFollowTheTextAndWhatIsAdded) {
    auto& log = form_->Component<tk::TMemo>("Log")->Lines();
    auto& text = form_->Component<tk::TMemo>("Text")->Lines();
    FakeMemo& logPeer = *peer_->Memos.at(0);

    EXPECT_EQ(log.Strings(), std::vector<std::string>{""});  // described with one empty line
    EXPECT_EQ(text.Count(), 0);                               // described with none

    log.Add("first");  // below the empty line
    EXPECT_EQ(logPeer.Content, "\nfirst");
    EXPECT_EQ(log.Strings(), (std::vector<std::string>{"", "first"}));

    log.Clear();
    EXPECT_EQ(log.Count(), 0);
    log.Add("");
    EXPECT_EQ(log.Strings(), std::vector<std::string>{""});
    log.Add("a");
    log.Add("");
    EXPECT_EQ(log.Strings(), (std::vector<std::string>{"", "a", ""}));

    logPeer.Content = "typed\nby hand";
    EXPECT_EQ(log.Strings(), (std::vector<std::string>{"typed", "by hand"}));
    log.Assign({"x", "y"});
    EXPECT_EQ(logPeer.Content, "x\ny");
}

// A menu item runs its handler through the application's dispatch: what
// escapes is shown in the error box with the application's title, and the
// next command runs as usual.
TEST_F(ToolkitTest, MenuCommandsAreDispatchedAndTheirErrorsShown) {
    ASSERT_EQ(peer_->Menu.size(), 1u);
    EXPECT_EQ(peer_->Menu[0].Caption, "Run");

    int runs = 0;
    int discardsDuringRun = -1;
    form_->OnRun = [&] {
        ++runs;
        discardsDuringRun = fake_->Discards;
    };
    peer_->Menu[0].Click();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(fake_->Messages.empty());
    // The input given during the command is dropped once it has ended.
    EXPECT_EQ(discardsDuringRun, 0);
    EXPECT_EQ(fake_->Discards, 1);

    struct Case {
        std::function<void()> Throw;
        std::string Message;
    };
    auto* bar = form_->Component<tk::TProgressBar>("Bar");
    const std::vector<Case> cases{
        {[] { throw tk::Exception("Toolkit refused"); }, "Toolkit refused"},
        {[] { throw std::runtime_error("Invalid floating point operation"); }, "Invalid floating point operation"},
        {[bar] { bar->SetMax(-1); }, "Progress bar range error: maximum -1 is below minimum 0"},
    };
    for (const auto& c : cases) {
        fake_->Messages.clear();
        form_->OnRun = c.Throw;
        const int discards = fake_->Discards;
        int discardsAtBox = -1;
        fake_->Showing = [&] { discardsAtBox = fake_->Discards; };
        EXPECT_NO_THROW(peer_->Menu[0].Click());
        EXPECT_EQ(fake_->Messages, (std::vector<FakeMessage>{{c.Message, "Title", tk::backend::MessageIcon::Error}}));
        // Also after an escaped error, once its box is closed.
        EXPECT_EQ(discardsAtBox, discards);
        EXPECT_EQ(fake_->Discards, discards + 1);
    }
}

// Files dropped onto a form, and the command the program starts with, run
// as a menu command does: after the window is shown, errors in the box,
// the input given meanwhile dropped. A form takes no files until asked.
TEST_F(ToolkitTest, DroppedFilesAndTheStartingCommandAreDispatched) {
    EXPECT_FALSE(peer_->Drop) << "the form takes files before it is asked to";
    std::vector<std::string> received;
    form_->AcceptFiles([&](const std::vector<std::string>& names) {
        received = names;
        throw tk::Exception("Dropped");
    });
    ASSERT_TRUE(peer_->Drop);
    const int discards = fake_->Discards;
    EXPECT_NO_THROW(peer_->Drop({"/a.wav", "/b.wav"}));
    EXPECT_EQ(received, (std::vector<std::string>{"/a.wav", "/b.wav"}));
    EXPECT_EQ(fake_->Messages, (std::vector<FakeMessage>{{"Dropped", "Title", tk::backend::MessageIcon::Error}}));
    EXPECT_EQ(fake_->Discards, discards + 1);

    fake_->Messages.clear();
    bool shownWhenStarted = false;
    EXPECT_NO_THROW(app_->Run([&] {
        shownWhenStarted = peer_->Shown;
        throw std::runtime_error("Started");
    }));
    EXPECT_TRUE(shownWhenStarted);
    EXPECT_EQ(fake_->Messages, (std::vector<FakeMessage>{{"Started", "Title", tk::backend::MessageIcon::Error}}));
    EXPECT_NO_THROW(app_->Run()) << "no starting command";
}

// What a file manager's drag carries (text/uri-list), as file names.
TEST(DroppedFiles, UriListBecomesLocalFileNames) {
    struct Case {
        const char* What;
        std::string_view Text;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"a file URI, CRLF as the list format says", "file:///home/op/id.wav\r\n", {"/home/op/id.wav"}},
        {"several, LF only, the last without an end", "file:///a.wav\nfile:///b.wav", {"/a.wav", "/b.wav"}},
        {"escapes decoded, UTF-8 bytes kept", "file:///tmp/gr%C3%BC%C3%9Fe%20id%25.wav\n", {"/tmp/grüße id%.wav"}},
        {"localhost and an empty host are this machine", "file://localhost/x.wav\nFILE:/y.wav\n", {"/x.wav", "/y.wav"}},
        {"a path handed over as it stands", "/home/op/id.wav\n", {"/home/op/id.wav"}},
        {"comments and blank lines", "# dragged\r\n\r\nfile:///a.wav\r\n", {"/a.wav"}},
        {"another machine's file", "file://elsewhere/a.wav\n", {}},
        {"web addresses and plain text", "https://example.org/a.wav\nhello\nfile:relative.wav\n", {}},
        {"a broken escape", "file:///a%2.wav\nfile:///b%zz.wav\nfile:///c%", {}},
        {"an escaped NUL would cut the name short", "file:///a%00.wav\n", {}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tk::FilesFromUriList(c.Text), c.Expected) << c.What;
}

// The range error leaves the bar, and what the backend was told, as it was.
TEST_F(ToolkitTest, ProgressRangeErrorChangesNothing) {
    auto* bar = form_->Component<tk::TProgressBar>("Bar");
    FakeBar& peer = *peer_->Bars.at(0);
    bar->SetRange(0, 1000);
    bar->SetPosition(400);
    const auto shown = peer.Shown;
    EXPECT_THROW(bar->SetMax(-5), tk::Exception);
    EXPECT_THROW(bar->SetMin(1001), tk::Exception);
    EXPECT_EQ(peer.Shown, shown);
    EXPECT_EQ(shown.back(), (std::vector<int>{0, 1000, 400}));
    bar->SetPosition(5000);  // moved to the nearer end, not refused
    EXPECT_EQ(peer.Shown.back(), (std::vector<int>{0, 1000, 1000}));
}

// A change within a frame of the last repaint waits, but is on the screen
// before a message box comes up and when the command ends.
TEST_F(ToolkitTest, ProgressOwedIsPaintedBeforeAMessageBoxAndWhenTheCommandEnds) {
    auto* bar = form_->Component<tk::TProgressBar>("Bar");
    FakeBar& peer = *peer_->Bars.at(0);
    bar->SetRange(0, 1000);
    std::vector<std::vector<int>> paintedWhileShown;
    fake_->Showing = [&] { paintedWhileShown.push_back(peer.Painted); };
    form_->OnRun = [&] {
        bar->SetPosition(100);
        bar->SetPosition(200);
        EXPECT_NE(peer.Painted, (std::vector<int>{0, 1000, 200})) << "the clock stands still: no new frame yet";
        app_->MessageBox("Text", "Caption", tk::MB_OK);
        bar->SetPosition(300);
    };
    peer_->Menu[0].Click();
    EXPECT_EQ(paintedWhileShown, (std::vector<std::vector<int>>{{0, 1000, 200}}));
    EXPECT_EQ(peer.Painted, (std::vector<int>{0, 1000, 300}));
}

// A question with answers of its own: each button gets a key of its own,
// the first letter of a word where it can, and the backend's answer comes
// back as its index (one beyond the answers is the last, closing the box).
TEST_F(ToolkitTest, AskGivesEachAnswerAKeyOfItsOwn) {
    const std::vector<std::string_view> answers{"Yes", "Yes, finished", "No"};
    fake_->AskAnswer = 1;
    EXPECT_EQ(app_->Ask("Make it?", "Title", answers), 1u);
    fake_->AskAnswer = 7;
    EXPECT_EQ(app_->Ask("Make it?", "Title", answers), 2u);
    const std::vector<std::string_view> clashing{"Save", "Save as", "Sound & set", "ss"};
    fake_->AskAnswer = 0;
    app_->Ask("?", "Title", clashing);
    ASSERT_EQ(fake_->AskedAnswers.size(), 3u);
    EXPECT_EQ(fake_->AskedAnswers[0], (std::vector<std::string>{"&Yes", "Yes, &finished", "&No"}));
    EXPECT_EQ(fake_->AskedAnswers[2], (std::vector<std::string>{"&Save", "Save &as", "S&ound && set", "ss"}));
    EXPECT_EQ(fake_->Messages.back().Icon, tk::backend::MessageIcon::Question);
}

// Dialogs and windows come from the backend of the application that owns
// the form; a form without one is refused.
TEST_F(ToolkitTest, FormsAndDialogsUseTheirOwnersBackend) {
    auto* dialog = form_->Component<tk::TSaveDialog>("Dialog");
    fake_->Answer = "chosen.wav";
    ASSERT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->FileName, "chosen.wav");
    ASSERT_EQ(fake_->Requests.size(), 1u);
    EXPECT_EQ(fake_->Requests[0].Kind, tk::FileDialogKind::Save);
    EXPECT_EQ(fake_->Requests[0].Filter, "Wave file (*.wav)|*.wav");

    EXPECT_THROW(TTestForm{nullptr}, tk::Exception);
    tk::TComponent stray("Stray");
    EXPECT_THROW(TTestForm{&stray}, tk::Exception);
}

}  // namespace
}  // namespace vorn::test
