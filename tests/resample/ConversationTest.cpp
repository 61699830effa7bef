// The conversation of one conversion, as the window, the page and the command
// line share it: its reports as data (each warning with its count), their
// words in each front end, and the question after a refusal for format.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <ostream>

#include "Conversation.h"
#include "FfmpegDecoder.h"
#include "Signals.h"
#include "support/ScriptedHost.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class ConversationTest : public ::testing::Test {
protected:
    TempDir dir;
    ScriptedHost host;
};

// A recording made in the test, and how the conversation takes it.
struct WarningCase {
    const char* Name;
    std::function<fs::path(const TempDir&)> Make;
    std::optional<resample::Options> Resample;  // the command line's -R; nothing: the plain mode
    std::vector<Warning> Expected;
    // The lines the window's and the page's log end with (LogFinishedRun),
    // and what the command line says on standard error.
    std::vector<std::string> Log;
    std::vector<std::string> Console;
};
void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.Name; }

fs::path CutShort(const TempDir& dir) {
    WavLayout cut;
    cut.Samples = Int16Samples(std::vector<std::int16_t>(8000, 256));
    cut.DeclaredDataLength = 64000;
    return dir.Write("cut.wav", MakeWav(cut));
}

fs::path TooLoudFloats(const TempDir& dir) {
    WavLayout loud;
    loud.BitsPerSample = 32;
    loud.BlockAlign = 4;
    loud.ByteRate = 64000;
    loud.Samples = FloatSamples({1.3f, -1.5f, 0.5f, 2.0f});
    return dir.Write("loud.wav", MakeWav(loud));
}

fs::path Signal(const TempDir& dir, const char* name, int channels, int format, double seconds,
                const std::function<double(double, int)>& sample) {
    const fs::path path = dir / name;
    WriteSignal(path, 48000, channels, format, seconds, sample);
    return path;
}

resample::Options Normalize() {
    resample::Options options;
    options.Leveling = resample::Level::Peak;
    return options;
}

const std::string kMadeUpLog =
    "Warning: 24000 samples made up as silence: the file ends before the length its header declares.";
const std::string kNearSilenceLog =
    "Warning: the result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.";
const std::string kNearSilenceConsole =
    "Input WAV file: The result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.";

const WarningCase kWarningCases[] = {
    {"MadeUp", CutShort, std::nullopt, {{WarningKind::MadeUp, 24000}}, {kMadeUpLog, "Output file written: 32000 samples."},
     {"warning: 24000 samples made up as silence: the file ends before the length its header declares"}},
    {"Wrapped", TooLoudFloats, std::nullopt, {{WarningKind::Wrapped, 3}},
     {"Warning: 3 samples beyond full scale wrapped around.", "Output file written: 4 samples."},
     {"warning: 3 samples beyond full scale wrapped around (loud clicks); -R clips them instead"}},
    // In the resampling mode a sample beyond full scale is clipped: the log
    // of the mode says how many, in every front end, and more than one in a
    // thousand is a warning, once; only the command line has the way out.
    {"HeavilyClipped",
     [](const TempDir& dir) {
         return Signal(dir, "clipped.wav", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5, Sine(1000, 1.5));
     },
     resample::Options{}, {},
     {"Warning: more than 0.1 % of the result is clipped at full scale: the recording is too loud for it.",
      "Output file written: 8000 samples."},
     {"Input WAV file: More than 0.1 % of the result is clipped at full scale: the recording is too loud for it. "
      "--normalize lowers its peak to -1 dBFS."}},
    // A header that declares four times what the file holds: what it holds
    // is converted, nothing made up, and the rest counted as missing.
    {"DeclaredFarMore",
     [](const TempDir& dir) {
         WavLayout cut;
         cut.Samples = Int16Samples(std::vector<std::int16_t>(1000, 16384));
         cut.DeclaredDataLength = 8000;
         cut.MinimumFileSize = 0;
         return dir.Write("cut.wav", MakeWav(cut));
     },
     resample::Options{}, {{WarningKind::DeclaredFarMore, 3000}},
     {"Warning: the file's header declares more than twice the sound the file holds: what it holds is converted, "
      "and nothing is made up. It may be cut short or damaged.",
      "Output file written: 1000 samples."},
     {"Input WAV file: The file's header declares more than twice the sound the file holds: what it holds is "
      "converted, and nothing is made up. It may be cut short or damaged."}},
    {"GainLimited",
     [](const TempDir& dir) {
         return Signal(dir, "denormal.wav", 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5,
                       [](double t, int) { return std::sin(2 * std::numbers::pi * 1000 * t) * 1e-40; });
     },
     Normalize(), {{WarningKind::NearSilence, 1}, {WarningKind::GainLimited, 1}},
     {kNearSilenceLog, "Output file written: 8000 samples."}, {kNearSilenceConsole}},
    {"NearSilence",
     [](const TempDir& dir) {
         return Signal(dir, "quiet.wav", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, Sine(1000, 0.001));
     },
     resample::Options{}, {{WarningKind::NearSilence, 1}}, {kNearSilenceLog, "Output file written: 8000 samples."},
     {kNearSilenceConsole}},
    {"ChannelsCancel",
     [](const TempDir& dir) {
         return Signal(dir, "opposite.wav", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, [](double t, int channel) {
             return (channel == 0 ? 0.5 : -0.5) * std::sin(2 * std::numbers::pi * 1000 * t);
         });
     },
     resample::Options{}, {{WarningKind::Cancelled, 1}, {WarningKind::NearSilence, 1}},
     // The window and the page have no channel option: their words name none.
     {"Warning: the channels cancel each other out: their mix is more than 10 dB quieter than they are.",
      kNearSilenceLog, "Output file written: 8000 samples."},
     {"Input WAV file: The channels cancel each other out: their mix is more than 10 dB quieter than they are. "
      "--channel N takes channel N alone.",
      kNearSilenceConsole}},
};

class WarningTest : public ConversationTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WarningTest, TheRunReportsItsWarningsAsDataAndEveryFrontEndSaysThem) {
    const WarningCase& c = GetParam();
    const fs::path input = c.Make(dir);
    Conversation conversation(host, false);
    if (c.Resample) conversation.ResampleAlways(*c.Resample);
    ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Accepted);
    ASSERT_TRUE(conversation.ChooseOutput(dir / "out.wav").Succeeded());
    const Report run = conversation.Run();
    ASSERT_TRUE(run.Succeeded());
    EXPECT_EQ(run.Resampled, c.Resample.has_value());
    // Clipping's count depends on the resampler's ripple; it is there, and
    // its line is in the mode's log.
    std::vector<Warning> warnings = run.Warnings;
    const auto clipped = std::find_if(warnings.begin(), warnings.end(),
                                      [](const Warning& w) { return w.Kind == WarningKind::HeavilyClipped; });
    if (std::string(c.Name) == "HeavilyClipped") {
        ASSERT_NE(clipped, warnings.end());
        EXPECT_GT(clipped->Count, 1000u);
        EXPECT_NE(std::find(host.Log.begin(), host.Log.end(), "Samples clipped to full scale: " + std::to_string(clipped->Count)),
                  host.Log.end());
        EXPECT_EQ(WarningLine(*clipped, &WarningText::Summary),
                  std::to_string(clipped->Count) + " samples clipped to full scale (the recording is too loud)");
    }
    if (clipped != warnings.end()) warnings.erase(clipped);
    EXPECT_EQ(warnings, c.Expected);
    // Nothing of it was shown as a box: the front ends render the report.
    EXPECT_TRUE(host.Notices.empty());

    LogFinishedRun(run.Result, host);
    ASSERT_GE(host.Log.size(), c.Log.size());
    EXPECT_EQ(std::vector<std::string>(host.Log.end() - static_cast<std::ptrdiff_t>(c.Log.size()), host.Log.end()), c.Log);
    std::vector<std::string> console;
    for (const Warning& warning : run.Warnings) {
        if (std::string line = WarningLine(warning, &WarningText::Console); !line.empty()) console.push_back(line);
    }
    EXPECT_EQ(console, c.Console);
    // Each warning has its words beside the file's name in a batch's summary.
    for (const Warning& warning : run.Warnings) EXPECT_FALSE(WarningLine(warning, &WarningText::Summary).empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, WarningTest, ::testing::ValuesIn(kWarningCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Samples beyond what a header can describe are a warning of the input's
// choice, said at once: the window's and the page's log line after the
// inspection's (a sparse file).
TEST_F(ConversationTest, TheInputsReportCarriesSamplesLeftOut) {
    WavLayout huge;
    huge.DeclaredDataLength = 0xFFFFFFFF;
    const auto input = dir.Write("huge.wav", MakeWav(huge));
    fs::resize_file(input, 44 + (std::uint64_t{1} << 32) + 101);
    Conversation conversation(host, true);
    ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Accepted);
    EXPECT_EQ(conversation.InputReport().Warnings, (std::vector<Warning>{{WarningKind::Dropped, 51}}));
    LogWarnings(conversation.InputReport().Result, host);
    EXPECT_EQ(host.Log.back(), "Warning: 51 samples left out: the file holds more than a WAV header can describe.");
    EXPECT_EQ(host.Log.end()[-2], "Input file opened successfully.");
}

TEST_F(ConversationTest, TheSummaryNamesEveryWarning) {
    EXPECT_EQ(SummaryWords({{WarningKind::Cancelled, 1}, {WarningKind::NearSilence, 1}}),
              "the channels cancel each other out; the result is near silence");
    EXPECT_EQ(SummaryWords({{WarningKind::MadeUp, 24000}}), "24000 samples made up as silence (the file is cut short)");
    EXPECT_EQ(SummaryWords({}), "");
}

// After a refusal for format of a recording the resampling mode reads: the
// question first, worded from what was found, with the program's name as its
// caption; No shows the usual refusal, Yes takes the recording in the
// mode without it.
struct QuestionCase {
    const char* Name;
    int Rate;
    int Channels;
    int Format;
    std::string Refusal;
    std::string Question;
};
void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.Name; }

class QuestionTest : public ConversationTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(QuestionTest, AsksInPlainWordsThenRefusesOnNo) {
    const QuestionCase& c = GetParam();
    const fs::path input = dir / "recording";
    WriteSignal(input, c.Rate, c.Channels, c.Format, 0.2, Sine(1000, 0.5));
    Conversation conversation(host, true);
    ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Question);
    EXPECT_EQ(conversation.Question(), c.Question);
    EXPECT_EQ(Conversation::QuestionCaption(), "VORN WAV file converter");
    EXPECT_TRUE(host.Notices.empty()) << "the refusal waits for the answer";
    EXPECT_FALSE(conversation.Answer(false).Succeeded());
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{c.Refusal, "Input WAV file error"}}));
    EXPECT_FALSE(conversation.State().InputReady);

    host.Notices.clear();
    ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Question);
    const Report& taken = conversation.Answer(true);
    EXPECT_TRUE(taken.Succeeded());
    EXPECT_TRUE(taken.Resampled);
    EXPECT_TRUE(conversation.Resampling());
    EXPECT_TRUE(host.Notices.empty());
}

// Each question ends with what its second answer adds.
const std::string kFinishedAnswer =
    "\n\n\"Yes, finished\" also cuts the pauses at both ends, takes out hum and makes it as loud as other prompts.";

const std::string kRate = "Sample rate must be equal 16000Hz for proper conversion.";
const std::string kBits = "Only 8 bit unsigned, 16 bit unsigned and 32 bit float sample formats are supported.";
const std::string kChannels = "Input WAV file uses more than 2 channels. Only mono and stereo WAV files are supported.";
const std::string kRiff = "RIFF header field not found. Are you sure that this is a WAV file?";

INSTANTIATE_TEST_SUITE_P(
    Refusals, QuestionTest,
    ::testing::Values(
        QuestionCase{"Rate", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kRate,
                     "This WAV recording is 44100 Hz, 24-bit, stereo; a prompt is 16000 Hz. Make a 16 kHz, 8-bit "
                     "prompt of it?" +
                         kFinishedAnswer},
        QuestionCase{"Bits", 16000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, kBits,
                     "This WAV recording is 16000 Hz, 24-bit, stereo, a sample format the plain conversion does not "
                     "take. Make a 16 kHz, 8-bit prompt of it?" +
                         kFinishedAnswer},
        QuestionCase{"Channels", 16000, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16, kChannels,
                     "This WAV recording is 16000 Hz, 16-bit, 6 channels, more channels than the plain conversion "
                     "takes. Make a 16 kHz, 8-bit mono prompt of it?" +
                         kFinishedAnswer},
        QuestionCase{"Container", 48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, kRiff,
                     "This is a FLAC recording, 48000 Hz, 16-bit, stereo. Make a 16 kHz, 8-bit prompt of it?" +
                         kFinishedAnswer}),
    [](const auto& info) { return std::string(info.param.Name); });

// A phone's .m4a, which only FFmpeg's libraries read: the same question,
// named by its codec, and Yes takes it with the log saying what was read.
TEST_F(ConversationTest, APhoneRecordingIsAskedAboutAndTaken) {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs ffmpeg (scripts/setup.sh test)";
    // Only a library that is not there (a machine without FFmpeg) skips.
    if (std::string why; !resample::FfmpegDecoder::Available(why) && why.find("cannot open shared object file") != std::string::npos) {
        GTEST_SKIP() << "FFmpeg's libraries are not installed here: " << why;
    }
    const fs::path source = dir / "source.wav";
    WriteSignal(source, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, Sine(1000, 0.5));
    const fs::path memo = dir / "memo.m4a";
    ASSERT_EQ(std::system(("ffmpeg -v error -i \"" + source.string() + "\" -c:a aac \"" + memo.string() + "\"").c_str()), 0);
    Conversation conversation(host, true);
    ASSERT_EQ(conversation.ChooseInput(memo), InputAnswer::Question);
    EXPECT_EQ(conversation.Question(), "This is an AAC recording, 44100 Hz, mono. Make a 16 kHz, 8-bit prompt of it?" +
                                               kFinishedAnswer);
    const Report& taken = conversation.Answer(true);
    EXPECT_TRUE(taken.Succeeded());
    EXPECT_TRUE(taken.Resampled);
    EXPECT_TRUE(host.Notices.empty());
    ASSERT_GE(host.Log.size(), 3u);
    EXPECT_EQ(host.Log[0], "Input format: AAC in MP4");
    EXPECT_EQ(host.Log[2], "Sample rate: 44100");
}

// The question's second answer makes the prompt as -R --finish does: the
// same bytes, and the log says what each stage of the finish did.
TEST_F(ConversationTest, FinishedAnswerMakesTheFinishedPromptAndLogsEachStage) {
    const fs::path input = dir / "raw.wav";
    // Half a second of silence around a second of tone, with an offset.
    WriteSignal(input, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0, [](double t, int) {
        return 0.05 + (t >= 0.5 && t < 1.5 ? 0.1 * std::sin(2 * std::numbers::pi * 700 * t) : 0.0);
    });
    std::vector<std::string> captions;
    for (const ReplyEntry& entry : Conversation::Answers()) captions.emplace_back(entry.Caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Yes", "Yes, finished", "No"})) << "closing a box answers the last";
    EXPECT_EQ(Conversation::Answers().back().Reply, Reply::No);

    const auto make = [&](const std::function<void(Conversation&)>& take, const char* name) {
        host.Log = {""};
        Conversation conversation(host, true);
        take(conversation);
        EXPECT_TRUE(conversation.ChooseOutput(dir / name).Succeeded()) << name;
        EXPECT_TRUE(conversation.Run().Succeeded()) << name;
        return ReadFile(dir / name);
    };
    const Bytes finished = make(
        [&](Conversation& conversation) {
            ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Question);
            const Report& taken = conversation.Answer(Reply::Finished);
            EXPECT_TRUE(taken.Succeeded());
            EXPECT_TRUE(taken.Resampled);
        },
        "finished.wav");
    const std::vector<std::string> log = host.Log;
    for (const std::string label : {"DC offset removed (dBFS): ", "High-pass: 300 Hz", "Silence trimmed at the start (s): ",
                                    "Silence trimmed at the end (s): ", "Fades: 5 ms at both ends", "Gain (dB): ",
                                    "Limiter at -1 dBFS", "Final loudness (LUFS): ", "Final peak (dBFS): "}) {
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) { return line.starts_with(label); }))
            << "no line " << label;
    }
    EXPECT_TRUE(host.Notices.empty());

    // The command line's -R --finish.
    const Bytes console = make(
        [&](Conversation& conversation) {
            conversation.ResampleAlways(FinishedPrompt());
            ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Accepted);
        },
        "console.wav");
    EXPECT_EQ(finished, console);
    // The same lines; the window's log keeps its first, empty line here.
    ASSERT_FALSE(host.Log.empty());
    EXPECT_EQ(std::vector<std::string>(host.Log.begin() + 1, host.Log.end()), log);
    // Plain Yes keeps the silence and the level.
    const Bytes plain = make(
        [&](Conversation& conversation) {
            ASSERT_EQ(conversation.ChooseInput(input), InputAnswer::Question);
            EXPECT_TRUE(conversation.Answer(Reply::Yes).Succeeded());
        },
        "plain.wav");
    EXPECT_EQ(plain.size(), 44u + 32000u);
    EXPECT_LT(finished.size(), 44u + 20000u);
    EXPECT_TRUE(std::none_of(host.Log.begin(), host.Log.end(),
                             [](const std::string& line) { return line.starts_with("Silence trimmed"); }));
}

// The page's batch that finishes every file: what the libraries read is
// taken at once; what only the page decodes (AAC) is offered decoded, and
// Yes finishes it too; a batch that does not finish asks again.
TEST_F(ConversationTest, ABatchThatFinishesEveryFileFinishesDecodedOnesToo) {
    const fs::path flac = dir / "r.flac";
    WriteSignal(flac, 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.5, Sine(1000, 0.5));
    const fs::path aac = dir.Write("phone.m4a", Bytes(4000, 'x'));
    const fs::path decoded = dir / "decoded.wav";
    WriteSignal(decoded, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0,
                [](double t, int) { return t > 0.3 && t < 0.7 ? 0.3 * std::sin(2 * std::numbers::pi * 500 * t) : 0.0; });
    const auto opener = [](fs::path path) { return [path] { return InputStream::OpenForReading(path); }; };

    Conversation conversation(host, true);
    conversation.ResampleAlways(FinishedPrompt());
    EXPECT_EQ(conversation.ChooseInput(opener(flac)), InputAnswer::Accepted);
    EXPECT_TRUE(conversation.InputReport().Resampled);

    host.Log = {""};
    ASSERT_EQ(conversation.ChooseInput(opener(aac)), InputAnswer::FrontEndMayDecode);
    EXPECT_TRUE(host.Notices.empty()) << "the refusal waits for the page's decoder";
    ASSERT_EQ(conversation.OfferDecoded(opener(decoded), "M4A"), InputAnswer::Question);
    EXPECT_TRUE(conversation.Answer(Reply::Yes).Succeeded());
    ASSERT_TRUE(conversation.ChooseOutput(dir / "phone.wav").Succeeded());
    ASSERT_TRUE(conversation.Run().Succeeded());
    EXPECT_TRUE(std::any_of(host.Log.begin(), host.Log.end(),
                            [](const std::string& line) { return line.starts_with("Silence trimmed at the start (s): "); }))
        << "the decoded recording was finished";
    // Not decoded after all: the mode's refusal, once.
    ASSERT_EQ(conversation.ChooseInput(opener(aac)), InputAnswer::FrontEndMayDecode);
    EXPECT_FALSE(conversation.Answer(Reply::No).Succeeded());
    ASSERT_EQ(host.Notices.size(), 1u);
    EXPECT_TRUE(host.Notices[0].Text.starts_with("Cannot read this file: ")) << host.Notices[0].Text;

    conversation.ResampleAlways(std::nullopt);
    EXPECT_EQ(conversation.ChooseInput(flac), InputAnswer::Question);
}

// Where the mode cannot help, no question: the refusal at once.
TEST_F(ConversationTest, NoQuestionWhereTheModeCannotHelp) {
    const fs::path notes = dir.Write("notes.wav", Bytes(2000, 'x'));
    Conversation conversation(host, true);
    EXPECT_EQ(conversation.ChooseInput(notes), InputAnswer::Refused);
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{kRiff, "Input WAV file error"}}));
    // The command line is never asked.
    host.Notices.clear();
    const fs::path flac = dir / "r.flac";
    WriteSignal(flac, 48000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0.1, Sine(1000, 0.5));
    Conversation console(host, false);
    EXPECT_EQ(console.ChooseInput(flac), InputAnswer::Refused);
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{kRiff, "Input WAV file error"}}));
}

}  // namespace
}  // namespace vorn::test
