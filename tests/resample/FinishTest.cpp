// The finish on recordings as people make them: speech from espeak-ng, with
// silence before and after, mains hum and a DC offset, loud and quiet, at the
// rates and depths of phones and editors. What comes out must start and end
// close to the speech without cutting any of it, hold no hum, meet the
// loudness and never pass -1 dBFS.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Resample.h"
#include "ResampleMessages.h"
#include "Signals.h"
#include "support/CliRunner.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

constexpr double kBefore = 1.5;  // seconds of silence before the speech
constexpr double kAfter = 2.0;
constexpr double kHumDbfs = -30;
constexpr double kDcOffset = 0.02;

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<double> ReadMono(const fs::path& path, int& rate) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.string().c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    std::vector<double> samples(static_cast<std::size_t>(info.frames));
    sf_readf_double(file, samples.data(), info.frames);
    sf_close(file);
    rate = info.samplerate;
    return samples;
}

// Where a signal first and last reaches `fraction` of its peak, in seconds.
struct Reach {
    double First = 0;
    double Last = 0;
};
template <typename Level>
Reach Reaching(std::size_t count, double rate, double fraction, Level&& level) {
    double peak = 0;
    for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, level(i));
    std::size_t first = count, last = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (level(i) >= fraction * peak) {
            first = std::min(first, i);
            last = i;
        }
    }
    return {static_cast<double>(first) / rate, static_cast<double>(last) / rate};
}

// The peak of each millisecond.
std::vector<double> Envelope(const std::vector<double>& x, double rate) {
    std::vector<double> envelope(static_cast<std::size_t>(static_cast<double>(x.size()) * 1000 / rate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        auto& e = envelope[std::min(envelope.size() - 1, static_cast<std::size_t>(static_cast<double>(i) * 1000 / rate))];
        e = std::max(e, std::fabs(x[i]));
    }
    return envelope;
}

// Where `part` lies within `whole`, in seconds: the shift that matches their
// envelopes best.
double Offset(const std::vector<double>& part, double partRate, const std::vector<double>& whole, double wholeRate) {
    const std::vector<double> a = Envelope(part, partRate);
    const std::vector<double> b = Envelope(whole, wholeRate);
    std::size_t best = 0;
    double bestScore = -1;
    for (std::size_t shift = 0; shift + a.size() <= b.size(); ++shift) {
        double score = 0;
        for (std::size_t i = 0; i < a.size(); ++i) score += a[i] * b[shift + i];
        if (score > bestScore) {
            bestScore = score;
            best = shift;
        }
    }
    return static_cast<double>(best) / 1000;
}

// The share of the signal's energy between `low` and `high` Hz, in dB.
double BandDb(const std::vector<double>& x, double rate, double low, double high) {
    const auto n = static_cast<double>(x.size());
    double total = 0;
    for (const double v : x) total += v * v;
    double band = 0;
    for (auto k = static_cast<std::size_t>(std::ceil(low * n / rate)); static_cast<double>(k) <= high * n / rate; ++k) {
        std::complex<double> sum = 0;
        const double w = -2 * std::numbers::pi * static_cast<double>(k) / n;
        for (std::size_t i = 0; i < x.size(); ++i) sum += x[i] * std::polar(1.0, w * static_cast<double>(i));
        band += 2 * std::norm(sum) / n;
    }
    return 10 * std::log10(band / total);
}

double LoudnessOf(const std::vector<double>& x) {
    ebur128_state* meter = ebur128_init(1, 16000, EBUR128_MODE_I);
    ebur128_add_frames_double(meter, x.data(), x.size());
    double loudness = 0;
    ebur128_loudness_global(meter, &loudness);
    ebur128_destroy(&meter);
    return loudness;
}

struct RecordingCase {
    const char* Name;
    double SpeechPeakDbfs;
    int Rate;
    int Channels;
    int Format;
    double HumPhaseDegrees;  // at the first sample
};
void PrintTo(const RecordingCase& c, std::ostream* out) { *out << c.Name; }

class FinishTest : public ::testing::TestWithParam<RecordingCase> {
protected:
    TempDir dir;
    ScriptedHost host;
};

TEST_P(FinishTest, MakesARecordingAPromptForTheAir) {
    if (!Have("espeak-ng") || !Have("sox")) GTEST_SKIP() << "needs espeak-ng and sox (scripts/setup.sh test)";
    const RecordingCase& c = GetParam();
    // The speech alone, at the recording's rate and level, padded with
    // silence: the reference for where the speech is.
    const auto voice = dir / "voice.wav";
    const auto speech = dir / "speech.wav";
    const std::string make = "espeak-ng -w " + Quote(voice) + " 'This is the VORN repeater. The net starts at eight.' && "
                             "sox " + Quote(voice) + " -r " + std::to_string(c.Rate) + " -e floating-point " + Quote(speech) +
                             " norm " + std::to_string(c.SpeechPeakDbfs) + " pad " + std::to_string(kBefore) + " " +
                             std::to_string(kAfter);
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    int rate = 0;
    const std::vector<double> reference = ReadMono(speech, rate);
    ASSERT_EQ(rate, c.Rate);
    const double peak = *std::max_element(reference.begin(), reference.end(),
                                          [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    // The speech from its first to its last sound 60 dB below its peak.
    const Reach whole = Reaching(reference.size(), rate, 1e-3, [&](std::size_t i) { return std::fabs(reference[i]); });
    ASSERT_GT(std::fabs(peak), 0);

    // The recording: that, with 50 Hz hum and a DC offset from the first
    // sample to the last, in each channel; the hum starts at whatever phase
    // the recording caught it.
    const auto recording = dir / "recording.wav";
    const double hum = std::pow(10.0, kHumDbfs / 20);
    WriteSignal(recording, c.Rate, c.Channels, c.Format, static_cast<double>(reference.size()) / rate, [&](double t, int) {
        const auto i = std::min(reference.size() - 1, static_cast<std::size_t>(std::lround(t * rate)));
        return reference[i] + hum * std::sin(2 * std::numbers::pi * 50 * t + c.HumPhaseDegrees * std::numbers::pi / 180) + kDcOffset;
    });

    ConverterState state{};
    resample::Options options;
    options.Finish = true;
    resample::Resampling resampling(options);
    ASSERT_TRUE(resampling.Open(state, recording, host).Succeeded());
    ASSERT_TRUE(OpenOutput(state, dir / "prompt.wav", host).Succeeded());
    ASSERT_TRUE(resampling.Run(state, host).Succeeded()) << (host.Notices.empty() ? "" : host.Notices[0].Text);
    const std::vector<std::uint8_t> bytes = OutputSamples(dir / "prompt.wav");
    ASSERT_GT(bytes.size(), 16000u);
    std::vector<double> prompt(bytes.size());
    std::transform(bytes.begin(), bytes.end(), prompt.begin(), [](std::uint8_t b) { return (b - 128) / 128.0; });
    const double length = static_cast<double>(prompt.size()) / 16000;

    // Where the speech is in the prompt, a stretch of the recording: found
    // by where the prompt's envelope matches the reference's.
    const double cut = Offset(prompt, 16000, reference, rate);
    const double speechStarts = whole.First - cut;
    const double speechEnds = whole.Last - cut;
    EXPECT_GE(speechStarts, 0) << "speech cut at the start";
    EXPECT_LE(speechStarts, 0.10);
    EXPECT_LE(speechEnds, length) << "speech cut at the end";
    EXPECT_GE(speechEnds, length - 0.10);
    // The log says what was trimmed, as it was.
    const auto logged = [&](std::string_view label) {
        for (const std::string& line : host.Log) {
            if (line.starts_with(label)) return std::stod(line.substr(label.size()));
        }
        ADD_FAILURE() << "no log line " << label;
        return 0.0;
    };
    EXPECT_NEAR(logged(resample::kLogTrimmedStart), cut, 0.002);
    EXPECT_NEAR(logged(resample::kLogTrimmedEnd), static_cast<double>(reference.size()) / rate - cut - length, 0.002);

    EXPECT_EQ(bytes.front(), 128);
    EXPECT_EQ(bytes.back(), 128);
    EXPECT_LE(BandDb(prompt, 16000, 49, 51), -50) << "hum";
    EXPECT_LE(BandDb(prompt, 16000, 60, 150), -30);
    const double loudness = LoudnessOf(prompt);
    EXPECT_NEAR(loudness, -16, 1);
    EXPECT_NEAR(logged(resample::kLogFinalLoudness), loudness, 0.01);
    // -1 dBFS is 114.08 steps from the centre.
    const auto [low, high] = std::minmax_element(bytes.begin(), bytes.end());
    EXPECT_GE(*low, 128 - 114);
    EXPECT_LE(*high, 128 + 114);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, FinishTest,
    ::testing::Values(RecordingCase{"LoudAtMinus6Dbfs48kStereo24Bit", -6, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0},
                      RecordingCase{"QuietAtMinus40Dbfs48kStereo24Bit", -40, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0},
                      RecordingCase{"MiddleAtMinus20Dbfs44k1Mono16Bit", -20, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
                      RecordingCase{"LoudAt16kMonoFlac", -3, 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
                      // Hum that does not start at a zero crossing: the
                      // high-pass's start must not be "sound" to the trim.
                      RecordingCase{"QuietHumFrom45Degrees48kStereo24Bit", -40, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 45},
                      RecordingCase{"LoudHumFrom90Degrees48kStereo24Bit", -6, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 90},
                      RecordingCase{"QuietHumFrom135Degrees44k1Mono24Bit", -40, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 135},
                      RecordingCase{"MiddleHumFrom270Degrees44k1Mono16Bit", -20, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 270},
                      RecordingCase{"QuietHumFrom45DegreesAt16kMonoFlac", -40, 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 45}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace vorn::test
