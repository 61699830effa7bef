// The finish's signal kept between its passes: in memory, spilled to a
// file, or given up, and the run that reads it back instead of decoding the
// recording again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "KeptSignal.h"
#include "Resample.h"
#include "ResampleMessages.h"
#include "Signals.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using resample::KeptSignal;
using resample::StageStatus;

// The files the openers below hand out, named in a folder of the test's own.
fs::path gSpillFolder;
int gOpened = 0;

std::FILE* OpenNamedSpill() {
    ++gOpened;
    return std::fopen((gSpillFolder / ("spill" + std::to_string(gOpened))).string().c_str(), "w+b");
}
std::FILE* OpenNoFile() {
    ++gOpened;
    return nullptr;
}
// Takes nothing written: a full disk.
std::FILE* OpenFullFile() {
    ++gOpened;
    const fs::path path = gSpillFolder / ("full" + std::to_string(gOpened));
    std::fclose(std::fopen(path.string().c_str(), "wb"));
    return std::fopen(path.string().c_str(), "rb");
}
// Gives nothing back.
std::FILE* OpenWriteOnlyFile() {
    ++gOpened;
    return std::fopen((gSpillFolder / ("wo" + std::to_string(gOpened))).string().c_str(), "wb");
}

struct Recorded final : resample::Stage {
    StageStatus Flow(std::span<float> block) override {
        Samples.insert(Samples.end(), block.begin(), block.end());
        return StageStatus::Flowing;
    }
    StageStatus Drain() override {
        ++Drains;
        return StageStatus::Flowing;
    }
    std::vector<float> Samples;
    int Drains = 0;
};

struct KeepCase {
    const char* Name;
    std::size_t InMemory;
    KeptSignal::FileOpener Opener;
    bool Whole;    // everything kept
    bool Spilled;  // part of it in the file
};
void PrintTo(const KeepCase& c, std::ostream* out) { *out << c.Name; }

class KeptSignalTest : public ::testing::TestWithParam<KeepCase> {
protected:
    void SetUp() override {
        gSpillFolder = dir.Path();
        gOpened = 0;
    }
    TempDir dir;
};

// What flowed in comes back the same, twice over; or, where it could not
// all be kept, nothing is claimed.
TEST_P(KeptSignalTest, GivesBackWhatFlowedInOrSaysItCannot) {
    const KeepCase& c = GetParam();
    std::vector<float> signal(50000);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * i % 100003)));
    KeptSignal kept(c.InMemory, c.Opener);
    std::size_t from = 0;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1100}, std::size_t{7}, std::size_t{4096}}) {
        std::vector<float> block(signal.begin() + static_cast<std::ptrdiff_t>(from), signal.begin() + static_cast<std::ptrdiff_t>(from + size));
        EXPECT_EQ(kept.Flow(block), StageStatus::Flowing);
        from += size;
    }
    for (; from < signal.size(); from += 1365) {
        std::vector<float> block(signal.begin() + static_cast<std::ptrdiff_t>(from),
                                 signal.begin() + static_cast<std::ptrdiff_t>(std::min(signal.size(), from + 1365)));
        EXPECT_EQ(kept.Flow(block), StageStatus::Flowing);
    }
    EXPECT_EQ(kept.Drain(), StageStatus::Flowing);
    EXPECT_EQ(kept.Whole(), c.Whole);
    EXPECT_EQ(kept.Spilled(), c.Spilled);
    EXPECT_EQ(gOpened, c.InMemory < signal.size() ? 1 : 0) << "a file is opened once, and only when needed";
    for (int round = 0; round < 2; ++round) {
        Recorded out;
        StageStatus status = StageStatus::Flowing;
        std::uint64_t reported = 0;
        const KeptSignal::Replayed replayed = kept.Replay(out, status, [&](std::uint64_t done) {
            EXPECT_GT(done, reported);
            reported = done;
        });
        if (!c.Whole) {
            EXPECT_EQ(replayed, KeptSignal::Replayed::Unreadable);
            EXPECT_TRUE(out.Samples.empty());
            continue;
        }
        ASSERT_EQ(replayed, KeptSignal::Replayed::Done);
        EXPECT_EQ(out.Samples, signal);
        EXPECT_EQ(out.Drains, 1);
        EXPECT_EQ(reported, signal.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeptSignalTest,
    ::testing::Values(KeepCase{"AllInMemory", KeptSignal::kInMemory, OpenNoFile, true, false},
                      KeepCase{"MostInAFile", 1000, OpenNamedSpill, true, true},
                      KeepCase{"AllInAFile", 0, OpenNamedSpill, true, true},
                      KeepCase{"NoFileToBeHad", 1000, OpenNoFile, false, false},
                      KeepCase{"AFileThatTakesNothing", 1000, OpenFullFile, false, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// A stage that stops the replay stops it at once, with its own status.
TEST(KeptSignalStopTest, AStageThatStopsEndsTheReplay) {
    struct Stops final : resample::Stage {
        StageStatus Flow(std::span<float>) override { return ++Calls == 2 ? StageStatus::WriteFailed : StageStatus::Flowing; }
        StageStatus Drain() override { return StageStatus::Flowing; }
        int Calls = 0;
    } stops;
    KeptSignal kept;
    std::vector<float> block(10000, 0.25f);
    kept.Flow(block);
    StageStatus status = StageStatus::Flowing;
    EXPECT_EQ(kept.Replay(stops, status, [](std::uint64_t) {}), KeptSignal::Replayed::Stopped);
    EXPECT_EQ(status, StageStatus::WriteFailed);
    EXPECT_EQ(stops.Calls, 2);
}

// ---- The run over the kept signal ----

struct RouteCase {
    const char* Name;
    std::size_t InMemory;
    KeptSignal::FileOpener Opener;
    bool Opens;  // the run asks for a file
};

struct RunResult {
    Outcome Result;
    std::vector<std::uint8_t> Samples;
    std::vector<std::string> Log;
    std::vector<std::int32_t> Positions;
    std::vector<std::string> ProgressCalls;
};

struct RecordingCase {
    const char* Name;
    int Rate;
    int Channels;
    double Seconds;  // more than a minute: its loudness is measured once
};
void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.Name; }

class KeptRunTest : public ::testing::TestWithParam<RecordingCase> {
protected:
    void SetUp() override { gSpillFolder = dir.Path(); }
    RunResult Run(const fs::path& input, const RouteCase& route) {
        gOpened = 0;
        resample::Options options;
        options.Finish = true;
        ScriptedHost host;
        ConverterState state{};
        resample::Resampling resampling(options, resample::kMaxOutputSamples, route.InMemory, route.Opener);
        RunResult result;
        if (!resampling.Open(state, input, host).Succeeded()) return result;
        const fs::path output = dir / (std::string(route.Name) + ".wav");
        if (!OpenOutput(state, output, host).Succeeded()) return result;
        result.Result = resampling.Run(state, host);
        result.Samples = OutputSamples(output);
        result.Log = host.Log;
        result.Positions = host.Positions;
        result.ProgressCalls = host.ProgressCalls;
        EXPECT_EQ(gOpened > 0, route.Opens) << route.Name;
        return result;
    }
    TempDir dir;
};

// Whether the passes after the first read the kept signal from memory or
// from a file, or decode the recording again because no file could be had
// or written, the prompt, the log and the progress are the same.
TEST_P(KeptRunTest, EveryRouteGivesTheSamePrompt) {
    const RecordingCase& c = GetParam();
    const fs::path input = dir / "recording.wav";
    // Hum from 60 degrees and an offset throughout, a burst of voice.
    WriteSignal(input, c.Rate, c.Channels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.Seconds, [&](double t, int channel) {
        const double hum = 0.02 * std::sin(2 * std::numbers::pi * 50 * t + std::numbers::pi / 3) + 0.01;
        const bool voiced = t > 1.0 && t < c.Seconds - 1.0 && std::fmod(t, 2.0) < 1.2;
        return hum + (voiced ? 0.3 * std::sin(2 * std::numbers::pi * (400 + 50 * channel) * t) : 0);
    });
    const RouteCase routes[] = {
        {"InMemory", KeptSignal::kInMemory, OpenNoFile, c.Seconds * 16000 > static_cast<double>(KeptSignal::kInMemory)},
        {"InAFile", 20000, OpenNamedSpill, true},
        {"NoFileDecodedAgain", 20000, OpenNoFile, true},
        {"FullDiskDecodedAgain", 20000, OpenFullFile, true},
    };
    const RunResult first = Run(input, routes[0]);
    ASSERT_TRUE(first.Result.Succeeded());
    ASSERT_GT(first.Samples.size(), 16000u);
    ASSERT_FALSE(first.Positions.empty());
    for (std::size_t i = 1; i < first.Positions.size(); ++i) ASSERT_GE(first.Positions[i], first.Positions[i - 1]);
    EXPECT_EQ(first.ProgressCalls.back(), "position " + std::to_string(first.Positions.back()));
    for (const RouteCase& route : std::span(routes).subspan(1)) {
        const RunResult other = Run(input, route);
        ASSERT_TRUE(other.Result.Succeeded()) << route.Name;
        EXPECT_TRUE(other.Samples == first.Samples) << route.Name;
        EXPECT_EQ(other.Log, first.Log) << route.Name;
        EXPECT_EQ(other.Positions.back(), first.Positions.back()) << route.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Recordings, KeptRunTest,
                         ::testing::Values(RecordingCase{"ShortStereoAt44k1", 44100, 2, 4.0},
                                           RecordingCase{"LongerThanAMinuteAt8k", 8000, 1, 62.0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file that gives back less than was written ends the run with a notice;
// the output that was there stays as it was.
TEST(KeptRunFailureTest, AFileThatGivesNothingBackEndsTheRun) {
    TempDir dir;
    gSpillFolder = dir.Path();
    const fs::path input = dir / "recording.wav";
    WriteSignal(input, 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3.0, Sine(440, 0.3));
    const fs::path output = dir.Write("out.wav", Bytes{'o', 'l', 'd'});
    resample::Options options;
    options.Finish = true;
    ScriptedHost host;
    ConverterState state{};
    resample::Resampling resampling(options, resample::kMaxOutputSamples, 1000, OpenWriteOnlyFile);
    ASSERT_TRUE(resampling.Open(state, input, host).Succeeded());
    ASSERT_TRUE(OpenOutput(state, output, host).Succeeded());
    const Outcome outcome = resampling.Run(state, host);
    ASSERT_FALSE(outcome.Succeeded());
    ASSERT_FALSE(host.Notices.empty());
    EXPECT_EQ(host.Notices.back().Text, resample::kKeptUnreadable);
    EXPECT_EQ(host.Notices.back().Caption, notices::kOutputErrorCaption);
    EXPECT_EQ(ReadFile(output), (Bytes{'o', 'l', 'd'}));
    EXPECT_FALSE(state.InputReady || state.OutputReady || state.InputFile || state.OutputFile);
}

}  // namespace
}  // namespace vorn::test
