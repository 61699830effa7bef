// The real windows, built by the FLTK backend on an X server, checked for
// what a person would notice: captions, layout, help text, error boxes, the
// progress bar.
// GoogleTest first: the X11 headers under FLTK define None and Bool.
#include <stdexcept>
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Editor.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DesktopFileDialogs.h"
#include "FallbackText.h"
#include "FltkDialogs.h"
#include "FltkFileDialog.h"
#include "FltkNative.h"
#include "Forms.h"
#include "Resample.h"
#include "ResampleMessages.h"
#include "ScriptedBackend.h"
#include "support/ScriptedHost.h"
#include "Unit1.h"
#include "Unit2.h"
#include "support/WavFixture.h"

namespace vorn::test {
namespace {

using tk::backend::MessageIcon;

constexpr const char* kTitle = "VORN WAV file converter";

std::string BufferText(Fl_Widget& widget) {
    auto* editor = dynamic_cast<Fl_Text_Editor*>(&widget);
    if (!editor) return "<not a text box>";
    char* raw = editor->buffer()->text();
    std::string text(raw);
    std::free(raw);
    return text;
}

// Handles events until `done` holds or the time is up.
bool WaitFor(const std::function<bool()>& done, double seconds = 20.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Fl::wait(0.02);
    }
    return true;
}

// Closes the window (or the front one) if a test has not finished in time,
// so that a fault ends in a failure instead of a hang.
class Watchdog {
public:
    explicit Watchdog(Fl_Window* window, double seconds = 60.0) { Fl::add_timeout(seconds, &Fire, window); }
    ~Watchdog() { Fl::remove_timeout(&Fire); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static void Fire(void* data) {
        ADD_FAILURE() << "timed out";
        auto* window = data ? static_cast<Fl_Window*>(data) : Fl::first_window();
        if (window) window->hide();
    }
};

// Runs `step` from inside the message loop once the loop is running, the way
// a click arrives; the nested loops of modal windows keep it going.
void Later(std::function<void()> step, double delay = 0.05) {
    auto* heap = new std::function<void()>(std::move(step));
    Fl::add_timeout(delay, [](void* data) {
        std::unique_ptr<std::function<void()>> own(static_cast<std::function<void()>*>(data));
        (*own)();
    }, heap);
}

class WindowTest : public testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_unique<ScriptedBackend>();
        script_ = backend.get();
        app_ = std::make_unique<tk::TApplication>(std::move(backend));
        app_->Initialize();
        app_->SetTitle(kTitle);
        app_->CreateForm(Form1);
        app_->CreateForm(Form2);
    }

    void TearDown() override {
        app_.reset();
        Form1 = nullptr;
        Form2 = nullptr;
    }

    // Chooses a menu item the way FLTK does when it is clicked.
    static void Pick(const char* caption) {
        Fl_Menu_Bar* bar = tk::fltk::NativeMenuBar(*Form1);
        ASSERT_NE(bar, nullptr);
        const Fl_Menu_Item* item = bar->find_item(caption);
        ASSERT_NE(item, nullptr) << caption;
        bar->picked(item);
    }

    static std::string Log() { return BufferText(tk::fltk::NativeWidget(*Form1, "Memo1")); }

    ScriptedBackend* script_ = nullptr;
    std::unique_ptr<tk::TApplication> app_;
    TempDir dir_;
};

TEST_F(WindowTest, MenuBarHoldsTheFourCommandsInOrderAsPlainItems) {
    Fl_Menu_Bar* bar = tk::fltk::NativeMenuBar(*Form1);
    ASSERT_NE(bar, nullptr);
    std::vector<std::string> captions;
    for (const Fl_Menu_Item* item = bar->menu(); item && item->text; item = item->next()) {
        captions.emplace_back(item->label());
        EXPECT_FALSE(item->submenu()) << item->label();
        EXPECT_EQ(item->shortcut(), 0) << item->label();
        EXPECT_TRUE(item->active()) << item->label();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Select input WAV file", "Select output WAV file", "Convert!", "Help"}));
}

TEST_F(WindowTest, MainWindowLayoutFollowsItsDescription) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    Fl_Menu_Bar* bar = tk::fltk::NativeMenuBar(*Form1);
    Fl_Widget& memo = tk::fltk::NativeWidget(*Form1, "Memo1");
    Fl_Widget& bar1 = tk::fltk::NativeWidget(*Form1, "ProgressBar1");
    const int top = bar->h();

    EXPECT_STREQ(window.label(), "VORN WAV file converter v" VORN_VERSION);
    EXPECT_STREQ(window.iconlabel(), kTitle);  // what a task bar shows
    EXPECT_EQ(window.x(), 225);
    EXPECT_EQ(window.y(), 121);
    EXPECT_EQ(window.w(), 541);
    EXPECT_EQ(window.h() - top, 188);
    EXPECT_EQ(window.color(), fl_rgb_color(240, 240, 240));
    EXPECT_EQ(bar->textfont(), FL_HELVETICA);
    EXPECT_EQ(bar->textsize(), 11);

    EXPECT_EQ((std::vector<int>{memo.x(), memo.y() - top, memo.w(), memo.h()}), (std::vector<int>{0, 0, 537, 169}));
    auto* editor = dynamic_cast<Fl_Text_Editor*>(&memo);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->textfont(), FL_HELVETICA);
    EXPECT_EQ(editor->textsize(), 11);
    EXPECT_EQ(editor->textcolor(), FL_BLACK);
    EXPECT_EQ(editor->scrollbar_width(), 0);
    EXPECT_EQ(Form1->Memo1->Lines().Strings(), std::vector<std::string>{""});

    EXPECT_EQ((std::vector<int>{bar1.x(), bar1.y() - top, bar1.w(), bar1.h()}), (std::vector<int>{0, 171, 541, 17}));
    EXPECT_EQ((std::vector<int>{Form1->ProgressBar1->Min(), Form1->ProgressBar1->Max(), Form1->ProgressBar1->Position()}),
              (std::vector<int>{0, 100, 0}));

    // Resized, the bar stays at the bottom across the whole width and the
    // memo keeps its size.
    window.resize(window.x(), window.y(), 700, 400);
    EXPECT_EQ((std::vector<int>{bar1.x(), bar1.y(), bar1.w(), bar1.h()}), (std::vector<int>{0, 400 - 17, 700, 17}));
    EXPECT_EQ((std::vector<int>{memo.x(), memo.y() - top, memo.w(), memo.h()}), (std::vector<int>{0, 0, 537, 169}));
}

TEST_F(WindowTest, HelpWindowShowsItsTwelveLinesReadOnly) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form2);
    Fl_Widget& memo = tk::fltk::NativeWidget(*Form2, "Memo1");
    EXPECT_STREQ(window.label(), "Help");
    EXPECT_EQ((std::vector<int>{window.x(), window.y(), window.w(), window.h()}), (std::vector<int>{542, 315, 363, 175}));
    EXPECT_EQ((std::vector<int>{memo.x(), memo.y(), memo.w(), memo.h()}), (std::vector<int>{0, 0, 363, 175}));
    EXPECT_FALSE(Form2->Visible());

    const std::vector<std::string> expected{
        "VORN WAV file converter by the VORN WAV file converter contributors",
        "",
        "This application allows you to convert WAV files to 8-bit sample format. In ",
        "most modern Windows operating systems it is only possible to generate or ",
        "modify WAV files with 16-bit or more sample length.",
        "With this simple application you should be able to convert all ",
        "16kHz/8/16/32bit/mono/stereo WAV files to 16kHz/8bit/mono format ",
        "suitable for ",
        "upload to VORN Repeater Controller.",
        "",
        "If you have any problems with this software or with proper WAV file ",
        "generation, please let me know at support@vorn-wav-converter.example.",
    };
    EXPECT_EQ(Form2->Memo1->Lines().Strings(), expected);
    EXPECT_TRUE(Form2->Memo1->ReadOnly());

    // Maximised, the memo fills the window; restored, it is as described.
    window.resize(0, 0, 1024, 749);
    EXPECT_EQ((std::vector<int>{memo.x(), memo.y(), memo.w(), memo.h()}), (std::vector<int>{0, 0, 1024, 749}));
    window.resize(542, 315, 363, 175);
    EXPECT_EQ((std::vector<int>{memo.x(), memo.y(), memo.w(), memo.h()}), (std::vector<int>{0, 0, 363, 175}));

    // A typed letter changes the main window's log but not the help text.
    const auto type = [](Fl_Widget& widget) {
        Fl::e_keysym = 'x';
        Fl::e_state = 0;
        Fl::e_text = const_cast<char*>("x");
        Fl::e_length = 1;
        widget.handle(FL_KEYBOARD);
    };
    Fl_Widget& log = tk::fltk::NativeWidget(*Form1, "Memo1");
    type(log);
    EXPECT_EQ(BufferText(log), "x");
    const std::string before = BufferText(memo);
    type(memo);
    EXPECT_EQ(BufferText(memo), before);
}

TEST_F(WindowTest, HelpShowsTheHelpWindowModallyAndChangesNothing) {
    bool sawModalHelp = false;
    std::function<void()> check = [&] {
        Fl_Double_Window& help = tk::fltk::NativeWindow(*Form2);
        if (!Form2->Visible()) {
            Later(check);  // not mapped yet
            return;
        }
        sawModalHelp = help.modal() != 0;
        help.hide();  // the close box
    };
    Later(check);
    const Watchdog watchdog(&tk::fltk::NativeWindow(*Form2));

    Pick("Help");

    EXPECT_TRUE(sawModalHelp);
    EXPECT_FALSE(Form2->Visible());
    EXPECT_FALSE(Form1->State.InputReady);
    EXPECT_FALSE(Form1->State.OutputReady);
    EXPECT_FALSE(Form1->State.InputFile.IsOpen());
    EXPECT_TRUE(script_->Messages.empty());
    EXPECT_TRUE(script_->Requests.empty());
    EXPECT_EQ(Log(), "");

    // Shown again, it is unchanged.
    Later(check);
    Pick("Help");
    EXPECT_EQ(Form2->Memo1->Lines().Count(), 12);
}

TEST_F(WindowTest, ConversionThroughTheMenuFillsLogAndBarAndWritesTheOutput) {
    // 16-bit stereo: the notice comes first, then acceptance.
    WavLayout layout;
    layout.Channels = 2;
    layout.BlockAlign = 4;
    layout.ByteRate = 64000;
    layout.Samples = Int16Samples({-32768, 7, 256, 7, 32767, 7, -256, 7});
    layout.MinimumFileSize = 0;
    Bytes samples = layout.Samples;
    for (int i = 0; i < 300; ++i) samples.insert(samples.end(), layout.Samples.begin(), layout.Samples.end());
    layout.Samples = samples;
    const auto input = dir_.Write("in.wav", MakeWav(layout));
    const auto output = dir_ / "out.wav";

    script_->FileAnswers = {input.string(), output.string()};
    Pick("Select input WAV file");
    Pick("Select output WAV file");

    ASSERT_EQ(script_->Requests.size(), 2u);
    EXPECT_EQ(script_->Requests[0].Kind, tk::FileDialogKind::Open);
    EXPECT_EQ(script_->Requests[1].Kind, tk::FileDialogKind::Save);
    // The Open dialog also offers the recordings the resampling mode reads.
    const std::string recordings = resample::RecordingsFilter();
    EXPECT_EQ(script_->Requests[0].Filter, "Wave file (*.wav)|*.wav" + (recordings.empty() ? "" : "|" + recordings));
    EXPECT_EQ(script_->Requests[1].Filter, "Wave file (*.wav)|*.wav");
    for (const auto& request : script_->Requests) {
        EXPECT_EQ(request.FileName, "");
        EXPECT_FALSE(request.FileMustExist);
    }
    // Only the Save dialog asks before it takes a file that exists.
    EXPECT_FALSE(script_->Requests[0].OverwritePrompt);
    EXPECT_TRUE(script_->Requests[1].OverwritePrompt);
    EXPECT_EQ(script_->Messages,
              (std::vector<ShownMessage>{{"Input WAV file is stereo, we will use only one channel to generate output file.",
                                          "Input WAV file", MessageIcon::Information}}));
    const std::uint32_t dataLength = static_cast<std::uint32_t>(samples.size());
    EXPECT_EQ(Log(), "Chunk size: 16\nCompression code: 1\nNumber of channels: 2\nSample rate: 16000\n"
                     "Block align: 4\nBits per sample: 16\nData field found.\nData start: 44\nData len: " +
                         std::to_string(dataLength) +
                         "\nInput file opened successfully.\nOutput file opened successfully.");
    EXPECT_EQ(Form1->ProgressBar1->Max(), static_cast<int>(dataLength));

    Pick("Convert!");

    EXPECT_EQ(script_->Messages.size(), 1u);
    EXPECT_FALSE(Form1->State.InputReady);
    EXPECT_FALSE(Form1->State.OutputReady);
    EXPECT_GT(Form1->ProgressBar1->Position(), 0);
    const Bytes written = ReadFile(output);
    ASSERT_EQ(written.size(), 44u + dataLength / 4);
    EXPECT_EQ(Bytes(written.begin() + 44, written.begin() + 48), (Bytes{0, 129, 255, 127}));

    // The next choice offers the names chosen last.
    Pick("Select input WAV file");
    Pick("Select output WAV file");
    ASSERT_EQ(script_->Requests.size(), 4u);
    EXPECT_EQ(script_->Requests[2].FileName, input.string());
    EXPECT_EQ(script_->Requests[3].FileName, output.string());
}

// A recording the plain conversion refuses for its format alone: the
// refusal as always, then the question. Yes takes it in the resampling
// mode, whose log says what was read and what will be done, and converts it
// to the command line's -R bytes; No leaves the refusal as it was. A file no
// library reads, or one the plain mode takes, brings no question.
TEST_F(WindowTest, ARefusedRecordingMayBeResampledWhenTheUserSaysSo) {
    if (resample::RecordingsFilter().empty()) GTEST_SKIP() << "the resampling mode's libraries are not installed";
    // 44.1 kHz 24-bit stereo, 0.5 s of a tone in one channel.
    WavLayout layout;
    layout.Channels = 2;
    layout.SampleRate = 44100;
    layout.BitsPerSample = 24;
    layout.BlockAlign = 6;
    layout.ByteRate = 44100 * 6;
    for (int i = 0; i < 22050; ++i) {
        const auto v = static_cast<std::int32_t>(3000000.0 * std::sin(i * 2 * 3.14159265358979 * 1000 / 44100));
        for (int shift : {0, 8, 16}) layout.Samples.push_back(static_cast<std::uint8_t>(v >> shift));
        for (int k = 0; k < 3; ++k) layout.Samples.push_back(0);
    }
    const auto input = dir_.Write("recording.wav", MakeWav(layout));
    const auto expected = dir_ / "expected.wav";
    {
        ConverterState state;
        ScriptedHost host;
        resample::Resampling mode{resample::Options{}};
        ASSERT_TRUE(mode.Open(state, input, host).Succeeded());
        ASSERT_TRUE(OpenOutput(state, expected, host).Succeeded());
        ASSERT_TRUE(mode.Run(state, host).Succeeded());
    }
    const ShownMessage refusal{"Sample rate must be equal 16000Hz for proper conversion.", "Input WAV file error",
                               MessageIcon::Information};
    // A question, captioned with the program's name, naming what was found.
    const ShownMessage question{
        "This WAV recording is 44100 Hz, 24-bit, stereo; a prompt is 16000 Hz. Make a 16 kHz, 8-bit prompt of it?\n\n"
        "\"Yes, finished\" also cuts the pauses at both ends, takes out hum and makes it as loud as other prompts.",
        "VORN WAV file converter", MessageIcon::Question};

    // No (the last answer, as closing the box): the plain mode's refusal
    // stands, after the question.
    script_->FileAnswers = {input.string()};
    script_->AskAnswers = {2};
    Pick("Select input WAV file");
    EXPECT_EQ(script_->Messages, (std::vector<ShownMessage>{question, refusal}));
    EXPECT_EQ(script_->AskedAnswers, (std::vector<std::vector<std::string>>{{"&Yes", "Yes, &finished", "&No"}}));
    EXPECT_FALSE(Form1->State.InputReady);
    EXPECT_FALSE(Form1->Conversation.Resampling());
    EXPECT_EQ(Log().rfind("Chunk size: 16\n", 0), 0u) << Log();

    // Yes, and on through the menu as for any input.
    script_->Messages.clear();
    const auto output = dir_ / "prompt.wav";
    script_->FileAnswers = {input.string(), output.string()};
    script_->AskAnswers = {0};
    Pick("Select input WAV file");
    EXPECT_EQ(script_->Messages, (std::vector<ShownMessage>{question}));
    EXPECT_TRUE(Form1->State.InputReady);
    EXPECT_EQ(Log(), "Input format: WAV (Microsoft)\nSample format: Signed 24 bit PCM\nSample rate: 44100\n"
                     "Number of channels: 2\nLength (s): 0.50\nChannels: mixed to mono by their mean\n"
                     "Resampled to 16000 Hz (libsoxr, very high quality)\n8-bit mapping: rounded to the nearest step");
    Pick("Select output WAV file");
    Pick("Convert!");
    EXPECT_EQ(script_->Messages.size(), 1u) << "a notice after the question";
    EXPECT_FALSE(Form1->State.InputReady);
    EXPECT_FALSE(Form1->Conversation.Resampling()) << "the run spends the input";
    EXPECT_EQ(Form1->ProgressBar1->Position(), Form1->ProgressBar1->Max());
    EXPECT_EQ(ReadFile(output), ReadFile(expected));
    EXPECT_NE(Log().find("\nOutput file written: 8000 samples."), std::string::npos) << Log();

    // Yes, finished: the command line's -R --finish, whose stages the log
    // names.
    const auto finishedExpected = dir_ / "finished-expected.wav";
    {
        ConverterState state;
        ScriptedHost host;
        resample::Resampling mode{FinishedPrompt()};
        ASSERT_TRUE(mode.Open(state, input, host).Succeeded());
        ASSERT_TRUE(OpenOutput(state, finishedExpected, host).Succeeded());
        ASSERT_TRUE(mode.Run(state, host).Succeeded());
    }
    script_->Messages.clear();
    const auto finished = dir_ / "finished.wav";
    script_->FileAnswers = {input.string(), finished.string()};
    script_->AskAnswers = {1};
    Pick("Select input WAV file");
    EXPECT_EQ(script_->Messages, (std::vector<ShownMessage>{question}));
    Pick("Select output WAV file");
    Pick("Convert!");
    EXPECT_EQ(ReadFile(finished), ReadFile(finishedExpected));
    EXPECT_NE(ReadFile(finished), ReadFile(output));
    for (const char* stage : {"\nHigh-pass: 300 Hz", "\nFades: 5 ms at both ends", "\nGain (dB): ", "\nFinal loudness (LUFS): ",
                              "\nFinal peak (dBFS): "}) {
        EXPECT_NE(Log().find(stage), std::string::npos) << stage << " in\n" << Log();
    }

    // No question where it cannot help.
    const std::filesystem::path others[] = {
        dir_.Write("notes.wav", Bytes(2000, 'x')),             // no recording at all
        dir_.Write("ready.wav", MonoWav(Int16Samples({1, 2}))),  // taken as it is
    };
    for (const auto& other : others) {
        script_->Messages.clear();
        script_->FileAnswers = {other.string()};
        Pick("Select input WAV file");
        for (const auto& message : script_->Messages) EXPECT_NE(message.Icon, MessageIcon::Question) << other;
    }
}

// What the command line warns of after a run, the window's log says too,
// before its last line: a WAV cut short is converted with samples
// made up as silence.
TEST_F(WindowTest, TheLogCarriesTheRunsWarnings) {
    WavLayout cut;
    cut.Samples = Int16Samples(std::vector<std::int16_t>(8000, 256));
    cut.DeclaredDataLength = 64000;
    const auto input = dir_.Write("cut.wav", MakeWav(cut));
    script_->FileAnswers = {input.string(), (dir_ / "cut-8bit.wav").string()};
    Pick("Select input WAV file");
    Pick("Select output WAV file");
    Pick("Convert!");
    EXPECT_TRUE(script_->Messages.empty());
    EXPECT_TRUE(Log().ends_with("\nOutput file opened successfully.\nWarning: 24000 samples made up as silence: the file "
                                "ends before the length its header declares.\nOutput file written: 32000 samples."))
        << Log();
}

// Cancelling a dialog is the window's business: the commands never run, and
// an input and an output already chosen stay open and ready.
TEST_F(WindowTest, CancellingEitherDialogChangesNothing) {
    const auto input = dir_.Write("in.wav", MonoWav(Int16Samples({256, -256})));
    script_->FileAnswers = {input.string(), (dir_ / "out.wav").string(), std::nullopt, std::nullopt};
    Pick("Select input WAV file");
    Pick("Select output WAV file");
    const std::string log = Log();
    Pick("Select input WAV file");
    Pick("Select output WAV file");
    EXPECT_EQ(script_->Requests.size(), 4u);
    EXPECT_TRUE(Form1->State.InputReady);
    EXPECT_TRUE(Form1->State.InputFile.IsOpen());
    EXPECT_TRUE(Form1->State.OutputReady);
    EXPECT_TRUE(Form1->State.OutputFile.IsOpen());
    EXPECT_EQ(Log(), log);
    EXPECT_TRUE(script_->Messages.empty());
}

// What escapes a command is shown in the error box with the application's
// title, and the message loop goes on with the next command.
TEST_F(WindowTest, EscapingErrorEndsInTheErrorBoxAndTheLoopGoesOn) {
    WavLayout layout;
    layout.BitsPerSample = 32;
    layout.BlockAlign = 4;
    layout.ByteRate = 64000;
    layout.Samples = FloatSamples({0.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f});
    const auto input = dir_.Write("nan.wav", MakeWav(layout));
    script_->FileAnswers = {input.string(), (dir_ / "out.wav").string(), (dir_ / "again.wav").string()};

    bool afterError = false;
    Later([&] {
        Pick("Select input WAV file");
        Pick("Select output WAV file");
        Pick("Convert!");
        Later([&] {
            // Still handling clicks after the error box.
            Pick("Select output WAV file");
            afterError = true;
            tk::fltk::NativeWindow(*Form1).hide();  // the close box ends Run
        });
    });
    const Watchdog watchdog(&tk::fltk::NativeWindow(*Form1));
    EXPECT_NO_THROW(app_->Run());

    EXPECT_TRUE(afterError);
    EXPECT_EQ(script_->Messages,
              (std::vector<ShownMessage>{{"Invalid floating point operation", kTitle, MessageIcon::Error}}));
    EXPECT_TRUE(Form1->State.OutputReady);
    // The stopped run left no output, and said so in the log.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
    EXPECT_NE(Log().find("Output file not written.\nOutput file opened successfully."), std::string::npos) << Log();
}

TEST_F(WindowTest, ToolkitAndStandardErrorsFromAHandlerAreShownTheSameWay) {
    struct Case {
        std::function<void()> Throw;
        std::string Message;
    };
    const std::vector<Case> cases{
        {[] { throw tk::Exception("Toolkit refused"); }, "Toolkit refused"},
        {[] { throw std::runtime_error("A standard error"); }, "A standard error"},
        {[] { Form1->ProgressBar1->SetMax(Form1->ProgressBar1->Min() - 1); },
         "Progress bar range error: maximum -1 is below minimum 0"},
    };
    for (const auto& c : cases) {
        script_->Messages.clear();
        Form1->Help1->OnClick = [&](tk::TObject*) { c.Throw(); };
        Pick("Help");
        EXPECT_EQ(script_->Messages, (std::vector<ShownMessage>{{c.Message, kTitle, MessageIcon::Error}}));
    }
}

TEST_F(WindowTest, ProgressBarRefusesAMaximumBelowTheMinimum) {
    tk::TProgressBar& bar = *Form1->ProgressBar1;
    struct Case {
        int Min, Max;
        bool Refused;
    };
    for (const Case c : {Case{0, -1, true}, Case{10, 9, true}, Case{0, 0, false}, Case{-5, 5, false},
                         Case{0, 2147483647, false}, Case{-2147483647 - 1, 2147483647, false}}) {
        bar.SetRange(0, 100);
        bar.SetPosition(50);
        if (c.Refused) {
            EXPECT_THROW(bar.SetRange(c.Min, c.Max), tk::Exception) << c.Min << ".." << c.Max;
            EXPECT_EQ((std::vector<int>{bar.Min(), bar.Max(), bar.Position()}), (std::vector<int>{0, 100, 50}));
        } else {
            EXPECT_NO_THROW(bar.SetRange(c.Min, c.Max)) << c.Min << ".." << c.Max;
            EXPECT_EQ((std::vector<int>{bar.Min(), bar.Max()}), (std::vector<int>{c.Min, c.Max}));
        }
    }
    bar.SetRange(0, 10);
    EXPECT_THROW(bar.SetMin(11), tk::Exception);
    EXPECT_THROW(bar.SetMax(-1), tk::Exception);
    bar.SetPosition(11);
    EXPECT_EQ(bar.Position(), 10);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);
}

// During a run the bar is drawn as Position changes, from inside the click,
// with no event handled in between.
TEST_F(WindowTest, ProgressBarIsDrawnWhenItsPositionChangesWithoutHandlingEvents) {
    Form1->Show();
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    ASSERT_TRUE(WaitFor([&] { return window.visible() && !window.damage(); }));
    Fl::wait(0.2);

    Fl_Widget& bar = tk::fltk::NativeWidget(*Form1, "ProgressBar1");
    const auto pixel = [&](double fraction) {
        window.make_current();
        uchar* rgb = fl_read_image(nullptr, bar.x() + static_cast<int>(bar.w() * fraction), bar.y() + bar.h() / 2, 1, 1);
        const Fl_Color color = fl_rgb_color(rgb[0], rgb[1], rgb[2]);
        delete[] rgb;
        return color;
    };
    const Fl_Color fill = bar.selection_color();
    Form1->ProgressBar1->SetRange(0, 1000);
    Form1->ProgressBar1->SetPosition(0);
    EXPECT_NE(pixel(0.25), fill);

    bool eventHandled = false;
    constexpr Fl_Timeout_Handler setFlag = [](void* flag) { *static_cast<bool*>(flag) = true; };
    Fl::add_timeout(0.0, setFlag, &eventHandled);
    // A frame apart, as a conversion's repaints are at the most.
    std::this_thread::sleep_for(tk::TProgressBar::kFrame);
    Form1->ProgressBar1->SetPosition(500);
    EXPECT_EQ(pixel(0.25), fill);
    EXPECT_NE(pixel(0.75), fill);
    std::this_thread::sleep_for(tk::TProgressBar::kFrame);
    Form1->ProgressBar1->SetPosition(1000);
    EXPECT_EQ(pixel(0.75), fill);
    EXPECT_FALSE(eventHandled);
    Fl::remove_timeout(setFlag, &eventHandled);
}

// The real message box: the caption, the text, one OK button; modal.
TEST(MessageBoxTest, ShowsCaptionTextAndOneOkButtonModally) {
    struct Seen {
        std::string Caption, Text, Button;
        bool Modal = false;
    } seen;
    std::function<void()> check = [&] {
        auto* box = dynamic_cast<tk::fltk::MessageWindow*>(Fl::first_window());
        if (!box || !box->visible()) {
            Later(check);
            return;
        }
        seen = {box->label(), box->Text(), box->OkButton().label(), box->modal() != 0};
        box->OkButton().do_callback();
    };
    Later(check);
    const Watchdog watchdog(nullptr);
    tk::fltk::ShowMessageBox("File open error", "Output WAV file error", MessageIcon::Information);
    EXPECT_EQ(seen.Caption, "Output WAV file error");
    EXPECT_EQ(seen.Text, "File open error");
    EXPECT_EQ(seen.Button, "OK");
    EXPECT_TRUE(seen.Modal);
}

// The real question with answers of its own: a button for each, in order,
// each as wide as its caption; its key answers it, and Escape the last.
TEST(MessageBoxTest, AskHasAButtonPerAnswerAndAKeyForEach) {
    const std::vector<std::string> answers{"&Yes", "Yes, &finished", "&No"};
    for (const auto& [key, expected] : std::vector<std::pair<int, std::size_t>>{{'y', 0}, {'f', 1}, {'n', 2}, {FL_Escape, 2}}) {
        std::vector<std::string> labels;
        bool fits = true;
        std::function<void()> press = [&] {
            auto* box = dynamic_cast<tk::fltk::MessageWindow*>(Fl::first_window());
            if (!box || !box->visible()) {
                Later(press);
                return;
            }
            for (std::size_t i = 0; i < answers.size(); ++i) {
                Fl_Button& button = box->Button(i);
                labels.emplace_back(button.label());
                int w = 0, h = 0;
                button.measure_label(w, h);
                fits = fits && w < button.w() && button.x() >= 0 && button.x() + button.w() <= box->w();
            }
            static char text[2];
            text[0] = static_cast<char>(key < 128 ? key : 0);
            Fl::e_keysym = key;
            Fl::e_text = text;
            Fl::e_length = key < 128 ? 1 : 0;
            Fl::e_state = 0;
            Fl::handle(FL_KEYBOARD, box);
        };
        Later(press);
        const Watchdog watchdog(nullptr);
        EXPECT_EQ(tk::fltk::Ask("Make a prompt of it?", "VORN WAV file converter", answers), expected) << key;
        EXPECT_EQ(labels, answers);
        EXPECT_TRUE(fits);
    }
}

// The title bar shows the whole caption: the box is at least as wide as the
// caption in a bold title font with room for the window's buttons, however
// short its text.
TEST(MessageBoxTest, IsWideEnoughForItsCaption) {
    for (const char* caption : {"Input WAV file", "Input WAV file error", "Output WAV file error",
                                "VORN WAV file converter"}) {
        const tk::fltk::MessageWindow box("x", caption, MessageIcon::Information);
        fl_font(FL_HELVETICA_BOLD, 13);
        const int needed = static_cast<int>(fl_width(caption)) + 3 * 18 + 20;
        EXPECT_GE(box.w(), needed) << caption;
    }
}

// Sends one key to a widget as FLTK delivers a key press.
void Key(Fl_Widget& widget, int key, const char* text = "", int state = 0) {
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(text);
    Fl::e_length = static_cast<int>(std::strlen(text));
    widget.handle(FL_KEYBOARD);
}

void KeyUp(Fl_Widget& widget, int key) {
    Fl::e_keysym = key;
    Fl::e_state = 0;
    widget.handle(FL_KEYUP);
}

// F10 and a lone Alt highlight the first item; arrows move, Enter runs the
// item, Escape leaves. Alt with another key is not a lone Alt.
TEST_F(WindowTest, MenuBarWorksFromTheKeyboard) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    tk::fltk::MenuBar* bar = tk::fltk::NativeMenuBar(*Form1);
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));

    Key(window, FL_F + 10);
    EXPECT_EQ(bar->Highlighted(), 0);
    Key(*bar, FL_Right);
    EXPECT_EQ(bar->Highlighted(), 1);
    Key(*bar, FL_Left);
    Key(*bar, FL_Left);
    EXPECT_EQ(bar->Highlighted(), 3);  // round to "Help"
    Key(*bar, FL_Escape);
    EXPECT_EQ(bar->Highlighted(), -1);

    Key(window, FL_Alt_L);
    KeyUp(window, FL_Alt_L);
    EXPECT_EQ(bar->Highlighted(), 0);
    Key(*bar, FL_Right);
    Key(*bar, FL_Enter);  // "Select output WAV file"; the script cancels
    EXPECT_EQ(bar->Highlighted(), -1);
    ASSERT_EQ(script_->Requests.size(), 1u);
    EXPECT_EQ(script_->Requests[0].Kind, tk::FileDialogKind::Save);

    Key(window, FL_Alt_L);
    Key(window, 'f', "f", FL_ALT);
    KeyUp(window, FL_Alt_L);
    EXPECT_EQ(bar->Highlighted(), -1);
}

// Tab in the log moves the focus on instead of typing a tab, with or without
// Shift, delivered as FLTK delivers a key to the focused widget.
TEST_F(WindowTest, TabInTheLogTypesNoTab) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    Fl_Widget& memo = tk::fltk::NativeWidget(*Form1, "Memo1");
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));
    Form1->Memo1->Lines().Add("line");
    const std::string before = Log();
    for (const int state : {0, FL_SHIFT}) {
        memo.take_focus();
        ASSERT_EQ(Fl::focus(), &memo);
        Fl::e_keysym = FL_Tab;
        Fl::e_state = state;
        Fl::e_text = const_cast<char*>("\t");
        Fl::e_length = 1;
        Fl::handle(FL_KEYBOARD, &window);
        EXPECT_EQ(Log(), before) << "state " << state;
    }
    // Any other key still types.
    memo.take_focus();
    Key(memo, 'x', "x");
    EXPECT_NE(Log(), before);
}

// A key given while a command runs is not typed once the command has ended;
// the same key given between commands is.
TEST_F(WindowTest, KeyGivenWhileACommandRunsIsDropped) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    Fl_Widget& memo = tk::fltk::NativeWidget(*Form1, "Memo1");
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));
    memo.take_focus();
    // As the X server delivers a key press to the window.
    const auto pressX = [&] {
        XKeyEvent key{};
        key.type = KeyPress;
        key.display = fl_display;
        key.window = fl_xid(&window);
        key.root = RootWindow(fl_display, fl_screen);
        key.time = CurrentTime;
        key.same_screen = True;
        key.keycode = XKeysymToKeycode(fl_display, XK_x);
        XEvent event{};
        event.xkey = key;
        XSendEvent(fl_display, key.window, True, KeyPressMask, &event);
        XSync(fl_display, False);
    };
    const std::string before = Log();
    app_->Dispatch(pressX);
    for (int round = 0; round < 10; ++round) Fl::wait(0.02);
    EXPECT_EQ(Log(), before);
    pressX();
    EXPECT_TRUE(WaitFor([&] { return Log() != before; }, 5.0)) << "the key between commands was not typed either";
}

// A close box clicked while a command runs (the window manager's request to
// close) is dropped with the clicks and keys; one given between commands
// closes the window.
TEST_F(WindowTest, CloseGivenWhileACommandRunsIsDropped) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));
    // As a window manager asks a window to close.
    const auto requestClose = [&] {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = fl_xid(&window);
        event.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(fl_display, event.xclient.window, False, NoEventMask, &event);
        XSync(fl_display, False);
    };
    app_->Dispatch(requestClose);
    for (int round = 0; round < 10; ++round) Fl::wait(0.02);
    EXPECT_TRUE(Form1->Visible()) << "a close given during the command closed the window afterwards";
    requestClose();
    EXPECT_TRUE(WaitFor([&] { return !Form1->Visible(); }, 5.0)) << "the close between commands did not close either";
}

// The log has no scroll bars: each added line puts the caret after it, with
// its line whole in view, and the wheel scrolls the lines.
TEST_F(WindowTest, LogShowsItsLastLineWholeAndScrollsByTheWheel) {
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    auto& memo = dynamic_cast<Fl_Text_Editor&>(tk::fltk::NativeWidget(*Form1, "Memo1"));
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));
    fl_font(memo.textfont(), memo.textsize());
    const int lineHeight = fl_height();
    const int bottom = memo.y() + memo.h() - Fl::box_dy(memo.box());
    const auto endShownWhole = [&] {
        int x = 0, y = 0;
        return memo.position_to_xy(memo.buffer()->length(), &x, &y) != 0 && y + lineHeight <= bottom;
    };
    // Lines enough to fill the box twice, one of them long enough to wrap.
    for (int line = 1; line <= 30; ++line) {
        Form1->Memo1->Lines().Add(line == 5 ? std::string(300, 'w') : "Line " + std::to_string(line));
        EXPECT_EQ(memo.insert_position(), memo.buffer()->length()) << "after line " << line;
        EXPECT_TRUE(endShownWhole()) << "after line " << line;
    }
    const auto wheel = [&](int notches) {
        Fl::e_dx = 0;
        Fl::e_dy = notches;
        return memo.handle(FL_MOUSEWHEEL);
    };
    EXPECT_EQ(wheel(-2), 1);
    EXPECT_FALSE(endShownWhole()) << "the wheel did not scroll up";
    wheel(-100);
    int x = 0, y = 0;
    EXPECT_NE(memo.position_to_xy(0, &x, &y), 0) << "the wheel did not reach the first line";
    wheel(100);
    EXPECT_TRUE(endShownWhole()) << "the wheel did not bring the last line whole into view";
}

// Until an output has been chosen, the Save dialog starts in the folder of
// the recording (chosen, dropped or handed over), and it asks before a file
// that exists is taken; afterwards it offers the name chosen last.
TEST_F(WindowTest, SaveDialogStartsBesideTheRecordingAndAsksBeforeReplacing) {
    std::filesystem::create_directory(dir_ / "recordings");
    const std::string input = (dir_ / "recordings" / "id.wav").string();
    const std::string output = (dir_ / "id-vorn.wav").string();
    Form1->OpenInputFile(input);
    script_->FileAnswers.push_back(output);
    Form1->SelectoutputWAVfile1Click(nullptr);
    Form1->SelectoutputWAVfile1Click(nullptr);
    ASSERT_EQ(script_->Requests.size(), 2u);
    EXPECT_EQ(script_->Requests[0].Kind, tk::FileDialogKind::Save);
    EXPECT_EQ(script_->Requests[0].InitialDir, (dir_ / "recordings").string());
    EXPECT_EQ(script_->Requests[0].FileName, "");
    EXPECT_TRUE(script_->Requests[0].OverwritePrompt);
    EXPECT_EQ(script_->Requests[1].FileName, output);
}

// A window of another client shown as a dialog of `owner`, asked to close
// once it holds the keyboard (a window manager's close request); asked all
// the same, the fault noted, if it never does within a minute.
class ForeignDialogCloser {
public:
    ForeignDialogCloser(Display* display, Window owner) : display_(display), owner_(owner) {
        Fl::add_timeout(0.05, &Poll, this);
    }
    ~ForeignDialogCloser() { Fl::remove_timeout(&Poll, this); }
    ForeignDialogCloser(const ForeignDialogCloser&) = delete;
    ForeignDialogCloser& operator=(const ForeignDialogCloser&) = delete;

    Window Closed() const { return closed_; }
    bool HeldTheKeyboard() const { return heldTheKeyboard_; }

private:
    static void Poll(void* data) { static_cast<ForeignDialogCloser*>(data)->PollOnce(); }

    void PollOnce() {
        const Window root = DefaultRootWindow(display_);
        Window focus = 0, unused = 0, dialog = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display_, root, &unused, &unused, &children, &count);
        for (unsigned i = 0; i < count && dialog == 0; ++i) {
            Window owner = 0;
            XWindowAttributes attributes{};
            if (XGetTransientForHint(display_, children[i], &owner) != 0 && owner == owner_ &&
                XGetWindowAttributes(display_, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
                dialog = children[i];
            }
        }
        if (children != nullptr) XFree(children);
        heldTheKeyboard_ = dialog != 0 && focus == dialog;
        if (!heldTheKeyboard_ && (dialog == 0 || ++polls_ < 1200)) {
            Fl::repeat_timeout(0.05, &Poll, this);
            return;
        }
        // What the display reports from here on is the closing.
        XSync(display_, True);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = dialog;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, dialog, False, NoEventMask, &event);
        XFlush(display_);
        closed_ = dialog;
    }

    Display* display_;
    Window owner_;
    Window closed_ = 0;
    bool heldTheKeyboard_ = false;
    int polls_ = 0;
};

// GTK's file dialog, closed from outside, leaves the screen before the main
// window takes the keyboard back: a key meant for the dialog never reaches
// the main window. The order is the X server's, as another client sees it.
TEST_F(WindowTest, GtkDialogLeavesTheScreenBeforeTheMainWindowTakesTheKeyboard) {
    // GTK on this display alone: no session bus, settings in memory.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "no-bus").string()).c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    Fl_Double_Window& window = tk::fltk::NativeWindow(*Form1);
    Form1->Show();
    ASSERT_TRUE(WaitFor([&] { return window.visible(); }));
    const Window mainXid = fl_xid(&window);
    std::unique_ptr<Display, int (*)(Display*)> watch(XOpenDisplay(nullptr), &XCloseDisplay);
    ASSERT_NE(watch, nullptr);
    XSelectInput(watch.get(), mainXid, FocusChangeMask);
    XSelectInput(watch.get(), DefaultRootWindow(watch.get()), SubstructureNotifyMask);
    XSync(watch.get(), False);

    tk::backend::FileDialogRequest request;
    request.Kind = tk::FileDialogKind::Save;
    request.Title = "Save As";
    request.InitialDir = dir_.Path().string();
    tk::fltk::DesktopAnswer answer;
    Window dialog = 0;
    {
        ForeignDialogCloser closer(watch.get(), mainXid);
        answer = tk::fltk::ExecuteGtkFileDialog(request);
        dialog = closer.Closed();
        EXPECT_TRUE(closer.HeldTheKeyboard()) << "the dialog never held the keyboard";
    }
    if (!answer.Shown) GTEST_SKIP() << "GTK 3 is not installed";
    EXPECT_FALSE(answer.Chosen.has_value());
    ASSERT_NE(dialog, 0u);

    ASSERT_TRUE(WaitFor([&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(fl_display, &focus, &revert);
        return focus == mainXid;
    })) << "the main window did not take the keyboard back";
    XSync(watch.get(), False);
    int unmapped = -1, focused = -1;
    for (int i = 0; XPending(watch.get()) > 0; ++i) {
        XEvent event;
        XNextEvent(watch.get(), &event);
        if (event.type == UnmapNotify && event.xunmap.window == dialog && unmapped < 0) unmapped = i;
        if (event.type == FocusIn && event.xfocus.window == mainXid && focused < 0) focused = i;
    }
    ASSERT_GE(unmapped, 0) << "the dialog never left the screen";
    ASSERT_GE(focused, 0);
    EXPECT_LT(unmapped, focused) << "the main window took the keyboard while the dialog was still shown";
}

// The program's own Save dialog asks before it takes a file that exists:
// No keeps it open, Yes takes the file; a new name is taken at once.
TEST(FallbackFileDialogTest, AsksBeforeTakingAFileThatExists) {
    TempDir folder;
    folder.Write("prompt.wav", Bytes{1, 2, 3});
    tk::backend::FileDialogRequest request;
    request.Kind = tk::FileDialogKind::Save;
    request.Title = "Save As";
    request.Filter = "Wave file (*.wav)|*.wav";
    request.FileName = (folder / "prompt.wav").string();
    request.OverwritePrompt = true;
    tk::fltk::FileDialog dialog(request);
    std::vector<std::string> asked;
    // Answers the question once it shows, then goes on with `then`.
    std::function<void(bool, std::function<void()>)> answer = [&](bool yes, std::function<void()> then) {
        auto* box = dynamic_cast<tk::fltk::MessageWindow*>(Fl::modal());
        if (box == nullptr || !box->shown()) {
            Later([=, &answer] { answer(yes, then); });
            return;
        }
        asked.emplace_back(box->label() + std::string(": ") + box->Text());
        (yes ? static_cast<Fl_Button&>(box->OkButton()) : *box->NoButton()).do_callback();
        Later(then);
    };
    bool openAfterNo = false;
    Later([&] {
        answer(false, [&] {
            openAfterNo = dialog.shown();
            answer(true, [] {});
            dialog.OkButton().do_callback();
        });
        dialog.OkButton().do_callback();
    });
    const Watchdog watchdog(&dialog);
    const auto chosen = dialog.Run();
    EXPECT_TRUE(openAfterNo) << "No closed the dialog";
    EXPECT_EQ(asked, (std::vector<std::string>(2, "Confirm Save As: prompt.wav already exists.\nDo you want to replace it?")));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(std::filesystem::path(*chosen), std::filesystem::weakly_canonical(folder / "prompt.wav"));

    request.FileName = (folder / "new.wav").string();
    tk::fltk::FileDialog fresh(request);
    Later([&] { fresh.OkButton().do_callback(); });
    const Watchdog freshWatchdog(&fresh);
    EXPECT_TRUE(fresh.Run().has_value());
    EXPECT_EQ(asked.size(), 2u) << "asked about a new name";
}

// The program's own dialog lists names as people look for them, whatever the
// locale: letters of either case together, accented Latin letters beside
// their plain ones, never before every plain name.
TEST(FallbackFileDialogTest, ListsNamesWithoutRegardToCaseOrAccents) {
    TempDir folder;
    const std::vector<std::string> expected{"alpha.wav", "\u00C4rger.wav", "Beta.wav", "beta.wav",
                                            "\u00C9mile.wav", "\u00FCber.wav", "Zeta.wav", "\u51FA\u529B.wav"};
    for (const auto& name : expected) folder.Write(name, Bytes{});
    tk::backend::FileDialogRequest request;
    request.Filter = "Wave file (*.wav)|*.wav";
    request.FileName = (folder / "x").string();
    tk::fltk::FileDialog dialog(request);
    std::vector<std::string> listed;
    for (int line = 1; line <= dialog.Browser().size(); ++line) listed.emplace_back(dialog.Browser().text(line));
    EXPECT_EQ(listed, expected);
}

// The fallback file dialog, typed into key by key as a user does: the name
// stays as typed, whatever the folder holds, and becomes the choice.
TEST(FallbackFileDialogTest, TakesATypedNameAsTyped) {
    TempDir empty;
    TempDir others;
    others.Write("alpha.wav", Bytes{});
    others.Write("zulu.wav", Bytes{});
    others.Write("notes.txt", Bytes{});
    std::filesystem::create_directory(others / "sub");
    for (const auto* folder : {&empty, &others}) {
        tk::backend::FileDialogRequest request;
        request.Kind = tk::FileDialogKind::Save;
        request.Title = "Save As";
        request.Filter = "Wave file (*.wav)|*.wav";
        request.FileName = (*folder / "x").string();
        tk::fltk::FileDialog dialog(request);
        std::string typedValue;
        Later([&] {
            Fl_Input& name = dialog.NameInput();
            name.value("");
            for (const char c : std::string("va.wav")) {
                const char text[2] = {c, 0};
                Key(name, c, text);
            }
            typedValue = name.value();
            dialog.OkButton().do_callback();
        });
        const Watchdog watchdog(&dialog);
        const auto chosen = dialog.Run();
        EXPECT_EQ(typedValue, "va.wav");
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(std::filesystem::path(*chosen), std::filesystem::weakly_canonical(*folder / "va.wav"));
    }

    // One filter, no other; the list shows folders and matching files.
    tk::backend::FileDialogRequest request;
    request.Filter = "Wave file (*.wav)|*.wav";
    request.FileName = (others / "x").string();
    tk::fltk::FileDialog dialog(request);
    EXPECT_EQ(dialog.FilterChoice().size(), 2);  // one item and the end mark
    EXPECT_STREQ(dialog.FilterChoice().text(0), "Wave file (*.wav)");
    std::vector<std::string> listed;
    for (int line = 1; line <= dialog.Browser().size(); ++line) listed.emplace_back(dialog.Browser().text(line));
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/", "alpha.wav", "zulu.wav"}));
    // No empty band at the bottom: below the last row the margin beside the
    // list, and no more.
    EXPECT_EQ(dialog.h() - (dialog.FilterChoice().y() + dialog.FilterChoice().h()), dialog.Browser().x());
    EXPECT_EQ(dialog.CancelButton().y() + dialog.CancelButton().h(), dialog.FilterChoice().y() + dialog.FilterChoice().h());

    // A folder's name opens the folder; Cancel chooses nothing.
    Later([&] {
        dialog.NameInput().value("sub");
        dialog.OkButton().do_callback();
        EXPECT_EQ(dialog.Directory(), std::filesystem::weakly_canonical(others / "sub").string());
        dialog.CancelButton().do_callback();
    });
    const Watchdog watchdog(&dialog);
    EXPECT_FALSE(dialog.Run().has_value());
}

// What the desktop dialogs are given as a filter's patterns: each pattern of
// "a;b", matching whatever the case of its letters, as our own dialog and
// Windows' match.
TEST(FilePatternTest, SplitAndCaseInsensitive) {
    struct Case {
        const char* Pattern;
        std::vector<std::string> Expected;
    };
    const Case cases[] = {
        {"*.wav", {"*.[wW][aA][vV]"}},
        // Several patterns; an empty one between semicolons is dropped.
        {"*.wav;*.WAVE;;x?", {"*.[wW][aA][vV]", "*.[wW][aA][vV][eE]", "[xX]?"}},
        // Digits, wildcards and UTF-8 bytes stay as they are.
        {"t\xc3\xa9st_1*", {"[tT]\xc3\xa9[sS][tT]_1*"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> got;
        for (const auto& pattern : tk::fltk::SplitPatterns(c.Pattern)) got.push_back(tk::fltk::CaseInsensitivePattern(pattern));
        EXPECT_EQ(got, c.Expected) << c.Pattern;
    }
}

// The list and the text fields of the program's own file dialog draw what
// their font lacks (here Chinese characters, which the usual sans fonts do
// not have) from a font that has it, and the rest as the font alone draws
// it, also in one name ("Grüße-站台.wav": the Chinese font has no Latin).
TEST(FallbackTextTest, DrawsCharactersTheFontLacksFromAnotherFont) {
    fl_open_display();
    EXPECT_EQ(tk::fltk::FamilyFor(U'\U0010FFFD'), "");  // private use: no font has it
    ASSERT_NE(tk::fltk::FamilyFor(U'\u97F3'), "") << "no font for Chinese characters is installed";
    enum class Way { Plain, DrawText, InScope };
    const auto render = [](const char* text, Way way) {
        constexpr int w = 200, h = 30;
        const Fl_Offscreen offscreen = XCreatePixmap(fl_display, RootWindow(fl_display, fl_screen), static_cast<unsigned>(w), static_cast<unsigned>(h), static_cast<unsigned>(fl_visual->depth));
        fl_begin_offscreen(offscreen);
        fl_color(FL_WHITE);
        fl_rectf(0, 0, w, h);
        fl_color(FL_BLACK);
        fl_font(FL_HELVETICA, 20);
        if (way == Way::DrawText) {
            tk::fltk::DrawText(text, 2, 24);
        } else if (way == Way::InScope) {
            const tk::fltk::FallbackFonts fonts;
            fl_draw(text, 2, 24);
        } else {
            fl_draw(text, 2, 24);
        }
        std::vector<uchar> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3u);
        fl_read_image(pixels.data(), 0, 0, w, h);
        fl_end_offscreen();
        fl_delete_offscreen(offscreen);
        return pixels;
    };
    EXPECT_NE(render("\u97F3", Way::DrawText), render("\u97F3", Way::Plain)) << "the character is drawn as the font draws it";
    EXPECT_EQ(render("ab\u00DF", Way::DrawText), render("ab\u00DF", Way::Plain));
    // What a text field draws in scope: each run in its font.
    const char* const mixed = "Gr\u00FC\u00DFe-\u7AD9\u53F0.wav";
    EXPECT_EQ(render(mixed, Way::InScope), render(mixed, Way::DrawText));
    EXPECT_NE(render(mixed, Way::InScope), render(mixed, Way::Plain));
    EXPECT_EQ(render("Gr\u00FC\u00DFe", Way::InScope), render("Gr\u00FC\u00DFe", Way::Plain));
    // Measured the same way, so the caret stands after what was drawn.
    fl_font(FL_HELVETICA, 20);
    const double latin = fl_width("Gr\u00FC\u00DFe-");
    double inScope = 0;
    {
        const tk::fltk::FallbackFonts fonts;
        EXPECT_EQ(fl_width("Gr\u00FC\u00DFe-"), latin);
        inScope = fl_width(mixed);
    }
    EXPECT_GT(inScope, latin);
    EXPECT_EQ(fl_width("Gr\u00FC\u00DFe-"), latin) << "the scope outlived itself";
}

// Files the main window still holds when the program ends are closed.
TEST(ApplicationLifetimeTest, StreamsHeldAtExitAreClosed) {
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    TempDir dir;
    const auto input = dir.Write("in.wav", MonoWav(Int16Samples({1, 2, 3})));
    const auto before = openFiles();
    {
        auto backend = std::make_unique<ScriptedBackend>();
        backend->FileAnswers = {input.string(), (dir / "out.wav").string()};
        tk::TApplication app(std::move(backend));
        app.Initialize();
        app.CreateForm(Form1);
        Form1->OpeninputWAVfile1->Click();
        Form1->SelectoutputWAVfile1->Click();
        ASSERT_TRUE(Form1->State.InputFile.IsOpen());
        ASSERT_TRUE(Form1->State.OutputFile.IsOpen());
        // The input, the staged output, and the handle that flushes the
        // staged output to the disk before it takes its name.
        EXPECT_EQ(openFiles(), before + 3);
    }
    Form1 = nullptr;
    EXPECT_EQ(openFiles(), before);
}

// A description that names a handler the form never connects would leave a
// dead menu item; the form refuses to be built instead.
TEST(FormDescriptionTest, UnconnectedHandlerIsRefusedAtCreation) {
    struct TBrokenForm : tk::TForm {
        explicit TBrokenForm(tk::TComponent* owner) : tk::TForm(owner, Description()) { CheckHandlersConnected(); }
        static const tk::FormDescription& Description() {
            static const tk::FormDescription d{
                .Name = "Broken",
                .Caption = "Broken",
                .Bounds = {.Left = 10, .Top = 10, .Width = 0, .Height = 0},
                .ClientWidth = 100,
                .ClientHeight = 50,
                .BorderStyle = tk::TFormBorderStyle::bsSizeable,
                .BorderIcons = {},
                .Color = tk::TColor::clBtnFace,
                .Font = {},
                .Menu = "Menu",
                .Components = {tk::MainMenuDescription{.Name = "Menu", .Items = {{.Name = "Item1", .Caption = "Item", .OnClick = "Item1Click"}}}},
            };
            return d;
        }
    };
    tk::TApplication app(std::make_unique<ScriptedBackend>());
    app.Initialize();
    TBrokenForm* form = nullptr;
    EXPECT_THROW(app.CreateForm(form), tk::Exception);
}

}  // namespace
}  // namespace vorn::test
