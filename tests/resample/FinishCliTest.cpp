// --finish, --pad and --check --stats through the program: what the log
// says of each stage, the pad, the options that do not go together, and the
// figures of a set of prompts.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "Signals.h"
#include "support/CliRunner.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

// A recording as a cheap microphone gives it: an offset and hum throughout
// (unless `clean`), and a 1 s burst of voice-like sound (a 200 Hz buzz with
// its harmonics) from 1.0 s, at `level` dBFS.
void WriteRecording(const fs::path& path, double level, bool clean = false) {
    const double amplitude = std::pow(10.0, level / 20);
    const double flaws = clean ? 0 : 1;
    WriteSignal(path, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 3.0, [=](double t, int) {
        double voice = 0;
        if (t >= 1.0 && t < 2.0) {
            for (int h = 1; h <= 10; ++h) voice += std::sin(2 * std::numbers::pi * 200 * h * t) / h;
            voice *= amplitude / 1.7;
        }
        return flaws * (0.03 + 0.01 * std::sin(2 * std::numbers::pi * 50 * t)) + voice;
    });
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The number after `label` on the line that starts with it.
double Logged(const std::string& out, const std::string& label) {
    for (const std::string& line : Lines(out)) {
        if (line.starts_with(label)) return std::stod(line.substr(label.size()));
    }
    ADD_FAILURE() << "no line " << label << " in\n" << out;
    return NAN;
}

class FinishCliTest : public ::testing::Test {
protected:
    CliResult Run(const std::string& arguments) { return RunCli(dir.Path(), arguments); }
    TempDir dir;
};

TEST_F(FinishCliTest, LogsWhatEachStageDidInTheirOrder) {
    const auto input = dir / "in.wav";
    WriteRecording(input, -30);
    const CliResult result = Run("-R --finish " + Quote(input) + " " + Quote(dir / "out.wav"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    const std::vector<std::string> expected{
        "DC offset removed (dBFS): ", "High-pass: 300 Hz", "Silence trimmed at the start (s): ",
        "Silence trimmed at the end (s): ", "Fades: 5 ms at both ends", "Integrated loudness before levelling (LUFS): ",
        "Gain (dB): ", "Output samples: ", "Limiter at -1 dBFS", "Final loudness (LUFS): ", "Final peak (dBFS): "};
    std::size_t next = 0;
    for (const std::string& line : Lines(result.Out)) {
        if (next < expected.size() && line.starts_with(expected[next])) ++next;
    }
    EXPECT_EQ(next, expected.size()) << "missing or out of order: " << (next < expected.size() ? expected[next] : "")
                                     << "\n" << result.Out;
    // 0.03 is -30.5 dBFS (the first block of 4096 frames holds 4.3 cycles of
    // the hum, which adds a little); the burst starts at 1.0 s and ends at
    // 2.0 s of 3, where the high-pass rings on for some 20 ms.
    EXPECT_NEAR(Logged(result.Out, "DC offset removed (dBFS): "), -30.5, 0.2);
    EXPECT_NEAR(Logged(result.Out, "Silence trimmed at the start (s): "), 0.95, 0.011);
    EXPECT_NEAR(Logged(result.Out, "Silence trimmed at the end (s): "), 0.93, 0.011);
    EXPECT_NEAR(Logged(result.Out, "Final loudness (LUFS): "), -16, 0.5);
    EXPECT_LE(Logged(result.Out, "Final peak (dBFS): "), -1);
    EXPECT_NEAR(static_cast<double>(OutputSamples(dir / "out.wav").size()), 1.12 * 16000, 0.011 * 16000);
}

struct PadCase {
    const char* Name;
    std::string Option;
    double Seconds;  // of the prompt: the burst, the high-pass's 20 ms of ringing and the pad either side
};
void PrintTo(const PadCase& c, std::ostream* out) { *out << c.Name; }

class FinishPadTest : public FinishCliTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(FinishPadTest, KeepsThePadAroundTheSound) {
    const PadCase& c = GetParam();
    const auto input = dir / "in.wav";
    WriteRecording(input, -12);
    const CliResult result = Run("-q -R --finish " + c.Option + " " + Quote(input) + " " + Quote(dir / "out.wav"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    const auto samples = OutputSamples(dir / "out.wav");
    EXPECT_NEAR(static_cast<double>(samples.size()) / 16000, c.Seconds, 0.011);
    EXPECT_EQ(samples.front(), 128);
    EXPECT_EQ(samples.back(), 128);
}

INSTANTIATE_TEST_SUITE_P(Pads, FinishPadTest,
                         ::testing::Values(PadCase{"Default", "", 1.12}, PadCase{"None", "--pad=0", 1.02},
                                           PadCase{"HalfASecond", "--pad=0.5", 2.02},
                                           // More pad than the recording holds: all of it.
                                           PadCase{"BeyondTheRecording", "--pad 2", 3.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FinishCliTest, LevelsToTheLoudnessAsked) {
    const auto input = dir / "in.wav";
    WriteRecording(input, -6);
    const CliResult result = Run("-R --finish --loudness=-23 " + Quote(input) + " " + Quote(dir / "out.wav"));
    ASSERT_EQ(result.Status, 0) << result.Err;
    EXPECT_NEAR(Logged(result.Out, "Final loudness (LUFS): "), -23, 0.5);
}

TEST_F(FinishCliTest, RefusesOptionsThatDoNotGoTogether) {
    const auto input = dir / "in.wav";
    WriteRecording(input, -12);
    const std::string files = " " + Quote(input) + " " + Quote(dir / "out.wav");
    const struct {
        std::string Arguments;
        std::string Problem;
    } cases[] = {
        {"--finish" + files, "--channel, --normalize, --loudness, --dither, --finish and --pad go with --resample"},
        {"-R --pad=0.1" + files, "--pad goes with --finish"},
        {"-R --finish --normalize" + files, "--finish levels by loudness: it goes with --loudness, not --normalize"},
        {"-R --finish --pad=-1" + files, "option --pad needs seconds from 0 to 10, as in --pad=0.05"},
        {"-R --finish --pad=soon" + files, "option --pad needs seconds from 0 to 10, as in --pad=0.05"},
        {"-R --finish --pad=10.5" + files, "option --pad needs seconds from 0 to 10, as in --pad=0.05"},
        {"--stats " + Quote(input), "--stats goes with --check"},
        {"--check --stats -R " + Quote(input), "--check goes with no other option but --stats"},
    };
    for (const auto& c : cases) {
        const CliResult result = Run(c.Arguments);
        EXPECT_EQ(result.Status, 2) << c.Arguments;
        EXPECT_EQ(result.Err, "vorn-wav-convert: " + c.Problem + "\nTry 'vorn-wav-convert --help' for more information.\n")
            << c.Arguments;
    }
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

TEST_F(FinishCliTest, StatsGiveEachPromptsFiguresAndTheSetsSpread) {
    // Two finished prompts, alike in loudness, and a quiet one made from a
    // clean recording without the finish.
    WriteRecording(dir / "loud.wav", -6);
    WriteRecording(dir / "quiet.wav", -30);
    WriteRecording(dir / "clean.wav", -30, true);
    ASSERT_EQ(Run("-q -R --finish " + Quote(dir / "loud.wav") + " " + Quote(dir / "a.wav")).Status, 0);
    ASSERT_EQ(Run("-q -R --finish " + Quote(dir / "quiet.wav") + " " + Quote(dir / "b.wav")).Status, 0);
    ASSERT_EQ(Run("-q -R " + Quote(dir / "clean.wav") + " " + Quote(dir / "c.wav")).Status, 0);

    const CliResult alike = Run("--check --stats " + Quote(dir / "a.wav") + " " + Quote(dir / "b.wav"));
    EXPECT_EQ(alike.Status, 0) << alike.Err;
    EXPECT_EQ(alike.Err, "");
    const std::vector<std::string> lines = Lines(alike.Out);
    ASSERT_EQ(lines.size(), 3u) << alike.Out;
    // 1.13 s of 16000 bytes a second after a 44-byte header: the second of
    // sound, its pads, and the frames its hard edges ring into.
    const std::regex figures(
        R"(.*/a\.wav: ready, 1\.13 s, 18124 bytes, -1[56]\.\d LUFS, peak -\d+\.\d dBFS, silence 0\.0[456] s at the start, 0\.0[456] s at the end)");
    EXPECT_TRUE(std::regex_match(lines[0], figures)) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(total: 2 prompts, 2\.26 s, 36248 bytes, loudness spread 0\.\d LU)")))
        << lines[2];

    // The untreated one: 1 s of silence at each end, and some 24 LU quieter.
    const CliResult uneven = Run("--check --stats " + Quote(dir / "a.wav") + " " + Quote(dir / "c.wav"));
    EXPECT_EQ(uneven.Status, 0);
    EXPECT_NE(uneven.Out.find("silence 1.00 s at the start, 1.00 s at the end"), std::string::npos) << uneven.Out;
    EXPECT_TRUE(std::regex_search(uneven.Err, std::regex(
        R"(^vorn-wav-convert: warning: the prompts' loudness differs by 2\d\.\d LU, more than 3 LU: some will sound louder than others \(-R --finish brings each to -16 LUFS\)\n$)")))
        << uneven.Err;

    // A file that is not a prompt is named as such, counts for nothing in
    // the total, and fails the check as without --stats.
    const CliResult mixed = Run("--check --stats " + Quote(dir / "a.wav") + " " + Quote(dir / "loud.wav"));
    EXPECT_EQ(mixed.Status, 1);
    EXPECT_NE(mixed.Out.find("loud.wav: not ready: "), std::string::npos) << mixed.Out;
    EXPECT_NE(mixed.Out.find("total: 1 prompt, 1.13 s, 18124 bytes, loudness spread 0.0 LU\n"), std::string::npos) << mixed.Out;
    // Without --stats, --check says no more than it did.
    EXPECT_EQ(Run("--check " + Quote(dir / "a.wav")).Out, (dir / "a.wav").string() + ": ready\n");
}

// Beyond a minute, the finish keeps its signal between its passes in a
// temporary file without a name: the temporary folder is left as it was,
// and the prompt is the one made where no such file can be had.
TEST_F(FinishCliTest, KeepsALongRecordingInATemporaryFileWithoutAName) {
    const auto input = dir / "long.wav";
    WriteSignal(input, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 70.0, [](double t, int) {
        return 0.01 + (t > 2 && t < 68 ? 0.3 * std::sin(2 * std::numbers::pi * 440 * t) : 0.0);
    });
    const auto temporary = dir / "tmp";
    fs::create_directory(temporary);
    const CliResult kept = RunCli(dir.Path(), "-q -R --finish " + Quote(input) + " " + Quote(dir / "kept.wav"),
                                  "env TMPDIR=" + Quote(temporary) + " ");
    ASSERT_EQ(kept.Status, 0) << kept.Err;
    EXPECT_TRUE(fs::is_empty(temporary));
    const CliResult decoded = RunCli(dir.Path(), "-q -R --finish " + Quote(input) + " " + Quote(dir / "decoded.wav"),
                                     "env TMPDIR=" + Quote(dir / "missing") + " ");
    ASSERT_EQ(decoded.Status, 0) << decoded.Err;
    EXPECT_EQ(decoded.Err, "");
    const auto samples = OutputSamples(dir / "kept.wav");
    EXPECT_GT(samples.size(), 66u * 16000);
    EXPECT_TRUE(samples == OutputSamples(dir / "decoded.wav"));
}

TEST_F(FinishCliTest, HelpNamesTheOptions) {
    const CliResult help = Run("--help");
    ASSERT_EQ(help.Status, 0);
    for (const char* option : {"--finish ", "--pad=SECONDS ", "--stats "}) {
        EXPECT_NE(help.Out.find(std::string("      ") + option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace vorn::test
