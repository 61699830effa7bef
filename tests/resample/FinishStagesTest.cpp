// The finish's stages on their own: DC removal, high-pass, its resampler,
// where the sound is, trimming, fades, the limiter and the gain that
// foresees it.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "AudioLibraries.h"
#include "Finish.h"
#include "FinishResampler.h"
#include "Prediction.h"

namespace vorn::resample {
namespace {

std::vector<float> Tone(double rate, double seconds, double frequency, double amplitude, double offset = 0) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(offset + amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / rate));
    }
    return samples;
}

double PeakOf(std::span<const float> samples) {
    double peak = 0;
    for (const float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
}

double Db(double ratio) { return 20 * std::log10(ratio); }

// Processed in blocks of an odd size, as a decoder hands them over.
template <typename Stage>
void InBlocks(Stage& stage, std::vector<float>& samples, std::size_t block = 1000) {
    for (std::size_t i = 0; i < samples.size(); i += block) {
        stage.Process(std::span<float>(samples).subspan(i, std::min(block, samples.size() - i)));
    }
}

// ---- DC removal and high-pass ----

TEST(DcRemoverTest, SubtractsTheLevelOfTheFirstSamples) {
    // Hum over an offset: the first 0.1 s hold five whole cycles, so the
    // level found is the offset alone.
    std::vector<float> samples = Tone(48000, 0.5, 50, 0.1, 0.25);
    DcRemover dc(48000);
    InBlocks(dc, samples, 4800);
    EXPECT_NEAR(dc.Offset(), 0.25, 1e-4);
    double sum = 0;
    for (const float s : samples) sum += s;
    EXPECT_NEAR(sum / static_cast<double>(samples.size()), 0, 1e-4);
    EXPECT_NEAR(PeakOf(samples), 0.1, 1e-3);
}

struct PassCase {
    const char* Name;
    double Rate;
    double Frequency;
    double LowestDb;  // the tone's level after the filter, within these
    double HighestDb;
};
void PrintTo(const PassCase& c, std::ostream* out) { *out << c.Name; }

class HighPassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(HighPassTest, PassesTheVoiceBandOnly) {
    const PassCase& c = GetParam();
    std::vector<float> samples = Tone(c.Rate, 2.0, c.Frequency, 0.5);
    HighPass filter(c.Rate);
    InBlocks(filter, samples);
    // The second half, where the filter has settled.
    const double gain = Db(PeakOf(std::span<const float>(samples).subspan(samples.size() / 2)) / 0.5);
    EXPECT_GE(gain, c.LowestDb);
    EXPECT_LE(gain, c.HighestDb);
}

INSTANTIATE_TEST_SUITE_P(
    Bands, HighPassTest,
    ::testing::Values(PassCase{"Hum50HzAt48k", 48000, 50, -200, -80}, PassCase{"Hum60HzAt44k1", 44100, 60, -200, -75},
                      PassCase{"LowestCtcssTone67Hz", 48000, 67, -200, -70},
                      PassCase{"HighestCtcssTone254Hz", 48000, 254, -200, -6},
                      PassCase{"Fundamental150Hz", 48000, 150, -40, -30}, PassCase{"Cutoff300Hz", 48000, 300, -3.2, -2.8},
                      PassCase{"Voice1kHz", 48000, 1000, -0.1, 0.01}, PassCase{"Voice3kHzAt16k", 16000, 3000, -0.1, 0.01}),
    [](const auto& info) { return std::string(info.param.Name); });

// What is there from the first sample on (an offset, hum) must not become a
// click at the start: it would be heard, and the trimmer would keep it.
TEST(HighPassTest, StartsWithoutAClick) {
    struct Case {
        const char* Name;
        std::vector<float> Samples;
    };
    for (Case c : {Case{"Offset", Tone(48000, 0.3, 50, 0, 0.3)}, Case{"Hum", Tone(48000, 0.3, 50, 0.3)},
                   Case{"HumOverAnOffset", Tone(48000, 0.3, 60, 0.2, -0.2)}}) {
        DcRemover dc(48000);
        HighPass filter(48000);
        InBlocks(dc, c.Samples, 4096);
        InBlocks(filter, c.Samples, 4096);
        EXPECT_LT(Db(PeakOf(c.Samples) / 0.3), -60) << c.Name;
    }
}

// What came before the first samples, foretold from them: a level with
// hum and its harmonics goes on as it was next to the first sample (within
// 1/1000 of the hum over the last half millisecond; a sample out of step
// would be 6/1000 off at 48 kHz), and farther back, where the warm-up fades
// it in and the prediction drifts, stays within the signal's own swing;
// what holds nothing to learn from gives its level.
TEST(PredictBeforeTest, ContinuesHumAndItsHarmonicsBackwards) {
    for (const double rate : {48000.0, 44100.0, 16000.0}) {
        const auto signal = [&](double i) {
            const double t = i / rate;
            return 0.02 + 0.03 * std::sin(2 * std::numbers::pi * 50 * t + 1) + 0.01 * std::sin(2 * std::numbers::pi * 150 * t + 2) +
                   0.005 * std::sin(2 * std::numbers::pi * 250 * t + 3);
        };
        std::vector<float> first(static_cast<std::size_t>(0.05 * rate));
        for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<float>(signal(static_cast<double>(i)));
        const auto count = static_cast<std::size_t>(0.03 * rate);
        const std::vector<double> before = PredictBefore(first, 16, count);
        ASSERT_EQ(before.size(), count);
        const auto near = static_cast<std::size_t>(0.0005 * rate);
        double nearError = 0, farthest = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double error = std::fabs(before[i] - signal(static_cast<double>(i) - static_cast<double>(count)));
            if (i >= count - near) nearError = std::max(nearError, error);
            farthest = std::max(farthest, std::fabs(before[i] - 0.02));
        }
        EXPECT_LT(nearError, 0.03e-3) << rate;
        EXPECT_LT(farthest, 0.045) << rate;
    }
    EXPECT_EQ(PredictBefore(std::vector<float>(800, 0.0f), 16, 3), (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(PredictBefore(std::vector<float>{0.25f}, 16, 2), (std::vector<double>{0.25, 0.25}));
    EXPECT_EQ(PredictBefore(std::vector<float>(800, 0.5f), 16, 2), (std::vector<double>{0.5, 0.5}));
    EXPECT_EQ(PredictBefore(std::vector<float>{}, 16, 2), (std::vector<double>{0, 0}));
}

// The warm-up's past starts from silence and rises smoothly into what was
// foretold, which it leaves as it is from the end of the fade on.
TEST(FadeInTest, RisesFromSilenceOverItsLengthOnly) {
    std::vector<double> samples(10, 0.5);
    FadeIn(samples, 4);
    EXPECT_EQ(samples[0], 0.0);
    EXPECT_NEAR(samples[2], 0.25, 1e-12);  // half way, half the level
    EXPECT_LT(samples[1], samples[2]);
    EXPECT_LT(samples[3], 0.5);
    EXPECT_EQ(std::vector<double>(samples.begin() + 4, samples.end()), std::vector<double>(6, 0.5));
    std::vector<double> shorter{0.5, 0.5};
    FadeIn(shorter, 4);
    EXPECT_EQ(shorter[0], 0.0);
    EXPECT_GT(shorter[1], 0.0);
}

// Hum is there from the first sample at whatever phase the recording
// caught it, over an offset that the DC removal's mean of the first block
// (4096 samples, not whole cycles) leaves a little of. The filter must meet
// it as if it had been running: over the first 10 ms frames the trimmer
// measures, no more than its settled output (50 Hz comes out some 93 dB
// down, 60 Hz 84 dB), or those frames are "sound" to a quiet recording's
// trim and the silence before the speech stays.
struct StartCase {
    std::string Name;
    double Rate;
    double Frequency;
    double PhaseDegrees;
    double Offset;
};
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.Name; }

std::vector<StartCase> StartCases() {
    std::vector<StartCase> cases;
    for (const auto& [rate, frequency, label] : {std::tuple{48000.0, 50.0, "Hum50HzAt48k"}, std::tuple{44100.0, 60.0, "Hum60HzAt44k1"},
                                                 std::tuple{16000.0, 50.0, "Hum50HzAt16k"}}) {
        for (const double phase : {0.0, 45.0, 90.0, 135.0, 270.0}) {
            for (const double offset : {0.0, 0.02}) {
                cases.push_back({std::string(label) + "From" + std::to_string(static_cast<int>(phase)) + "Degrees" +
                                     (offset != 0 ? "OverAnOffset" : ""),
                                 rate, frequency, phase, offset});
            }
        }
    }
    return cases;
}

class HighPassStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(HighPassStartTest, MeetsHumAtAnyPhaseAsIfItHadBeenRunning) {
    const StartCase& c = GetParam();
    const double hum = 0.0316;  // -30 dBFS
    std::vector<float> samples(static_cast<std::size_t>(0.3 * c.Rate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<float>(
            c.Offset + hum * std::sin(2 * std::numbers::pi * c.Frequency * static_cast<double>(i) / c.Rate + c.PhaseDegrees * std::numbers::pi / 180));
    }
    DcRemover dc(c.Rate);
    HighPass filter(c.Rate);
    InBlocks(dc, samples, 4096);
    InBlocks(filter, samples, 4096);
    const auto frame = static_cast<std::size_t>(0.01 * c.Rate);
    for (std::size_t f = 0; f < 3; ++f) {
        const std::span<const float> part = std::span<const float>(samples).subspan(f * frame, frame);
        double energy = 0;
        for (const float s : part) energy += static_cast<double>(s) * s;
        const double rms = std::sqrt(energy / static_cast<double>(frame));
        EXPECT_LT(Db(rms / (hum / std::numbers::sqrt2)), -80) << "frame " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(Phases, HighPassStartTest, ::testing::ValuesIn(StartCases()),
                         [](const auto& info) { return info.param.Name; });

// A recording that starts in the middle of a voice: over the first 10 ms
// the filter gives nearly what it gives when the voice had gone on before
// (a mirror image of the start was 7 dB off the 110 Hz buzz), and no burst
// of its own.
TEST(HighPassTest, MeetsAVoiceAtTheFirstSampleAsIfItHadGoneOn) {
    for (const double rate : {48000.0, 16000.0}) {
        for (const double fundamental : {110.0, 200.0}) {
            // A buzz with twelve harmonics, a second of it before the cut.
            const auto before = static_cast<std::size_t>(rate);
            std::vector<float> voice(before + static_cast<std::size_t>(0.2 * rate));
            for (std::size_t i = 0; i < voice.size(); ++i) {
                double v = 0;
                for (int h = 1; h <= 12; ++h) {
                    v += std::sin(2 * std::numbers::pi * fundamental * h * static_cast<double>(i) / rate + 0.7 * h * h) / h;
                }
                voice[i] = static_cast<float>(0.2 * v);
            }
            std::vector<float> cut(voice.begin() + static_cast<std::ptrdiff_t>(before), voice.end());
            HighPass running(rate), starting(rate);
            InBlocks(running, voice, 4096);
            InBlocks(starting, cut, 4096);
            const auto frame = static_cast<std::size_t>(0.01 * rate);
            double error = 0, energy = 0, peak = 0, settledPeak = 0;
            for (std::size_t i = 0; i < frame; ++i) {
                const double settled = voice[before + i];
                error += (cut[i] - settled) * (cut[i] - settled);
                energy += settled * settled;
                peak = std::max(peak, static_cast<double>(std::fabs(cut[i])));
                settledPeak = std::max(settledPeak, std::fabs(settled));
            }
            EXPECT_LT(10 * std::log10(error / energy), -10) << rate << " Hz, " << fundamental << " Hz voice";
            EXPECT_LT(Db(peak / settledPeak), 1) << rate << " Hz, " << fundamental << " Hz voice";
        }
    }
}

// ---- The finish's resampler ----

struct EdgeCase {
    const char* Name;
    int Rate;
};
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.Name; }

class FinishResamplerTest : public ::testing::TestWithParam<EdgeCase> {
protected:
    void SetUp() override {
        if (std::string why; LoadAudioLibraries(why) == nullptr) GTEST_SKIP() << why;
    }
};

struct Collected final : Stage {
    StageStatus Flow(std::span<float> block) override {
        Samples.insert(Samples.end(), block.begin(), block.end());
        return StageStatus::Flowing;
    }
    StageStatus Drain() override { return StageStatus::Flowing; }
    std::vector<float> Samples;
};

template <typename Resampling>
std::vector<float> Through(std::vector<float> samples, Collected& out, Resampling& resampling) {
    for (std::size_t i = 0; i < samples.size(); i += 997) {
        EXPECT_EQ(resampling.Flow(std::span<float>(samples).subspan(i, std::min<std::size_t>(997, samples.size() - i))),
                  StageStatus::Flowing);
    }
    EXPECT_EQ(resampling.Drain(), StageStatus::Flowing);
    return out.Samples;
}

// A tone at its peak at both ends of the recording, as hum or a voice cut
// short is: the finish's resampler meets both as if it went on (the plain
// one starts and ends with a step and rings, which the fixture must show),
// and gives as many samples as the plain one, the same ones between.
TEST_P(FinishResamplerTest, MeetsTheEndsAsIfTheRecordingWentOn) {
    const int rate = GetParam().Rate;
    const auto wave = [](double t) { return 0.5 * std::cos(2 * std::numbers::pi * 250 * t); };
    std::vector<float> tone(static_cast<std::size_t>(rate / 2));
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(wave(static_cast<double>(i) / rate));

    Collected finished, plain;
    FinishResampler finishResampler(rate, 4096, finished);
    Resampler plainResampler(rate, 4096, plain);
    const std::vector<float> out = Through(tone, finished, finishResampler);
    const std::vector<float> reference = Through(tone, plain, plainResampler);
    ASSERT_EQ(out.size(), reference.size());
    ASSERT_NEAR(static_cast<double>(out.size()), static_cast<double>(tone.size()) * 16000 / rate, 1.0);

    const auto worstAtEnds = [&](const std::vector<float>& samples) {
        double worst = 0;
        for (std::size_t j = 0; j < 80; ++j) {
            for (const std::size_t at : {j, samples.size() - 1 - j}) {
                worst = std::max(worst, std::fabs(samples[at] - wave(static_cast<double>(at) / 16000)));
            }
        }
        return worst;
    };
    EXPECT_LT(worstAtEnds(out), 0.005);
    if (rate != 16000) {
        EXPECT_GT(worstAtEnds(reference), 0.05) << "the plain resampler's steps";
    }
    double apart = 0;
    for (std::size_t j = 800; j + 800 < out.size(); ++j) apart = std::max(apart, static_cast<double>(std::fabs(out[j] - reference[j])));
    EXPECT_LT(apart, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Rates, FinishResamplerTest,
                         ::testing::Values(EdgeCase{"From48k", 48000}, EdgeCase{"From44k1", 44100},
                                           EdgeCase{"From96k", 96000}, EdgeCase{"From11025", 11025},
                                           EdgeCase{"From8k", 8000}, EdgeCase{"At16kUntouched", 16000}),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---- Where the sound is, and trimming ----

// Silence (or a floor of noise), then a burst of tone, then silence.
std::vector<float> Burst(double level, double floor, double before, double length, double after) {
    const double rate = 16000;
    std::vector<float> samples(static_cast<std::size_t>((before + length + after) * rate));
    std::uint32_t noise = 1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        noise = noise * 1664525u + 1013904223u;
        const double t = static_cast<double>(i) / rate;
        const double hiss = floor * (static_cast<double>(noise >> 8) / 8388608.0 - 1);
        samples[i] = static_cast<float>(hiss + (t >= before && t < before + length ? level * std::sin(2 * std::numbers::pi * 440 * t) : 0));
    }
    return samples;
}

struct TrimCase {
    const char* Name;
    double Level;  // of the burst, linear
    double Floor;  // of the noise throughout
    double Pad;
};
void PrintTo(const TrimCase& c, std::ostream* out) { *out << c.Name; }

class SpeechFinderTest : public ::testing::TestWithParam<TrimCase> {};

// The burst from 1.0 s to 1.5 s is kept with the pad around it, whether the
// recording is loud or quiet, clean or noisy.
TEST_P(SpeechFinderTest, KeepsTheSoundWithItsPad) {
    const TrimCase& c = GetParam();
    const std::vector<float> samples = Burst(c.Level, c.Floor, 1.0, 0.5, 2.0);
    SpeechFinder finder(16000);
    finder.Add(samples);
    const auto keep = finder.Keep(c.Pad);
    ASSERT_TRUE(keep);
    // Within the 10 ms frame the burst starts and ends in.
    EXPECT_NEAR(static_cast<double>(keep->From) / 16000, 1.0 - c.Pad, 0.0101);
    EXPECT_NEAR(static_cast<double>(keep->To) / 16000, 1.5 + c.Pad, 0.0101);
    EXPECT_LE(static_cast<double>(keep->From) / 16000, 1.0 - c.Pad + 1e-9);
    EXPECT_GE(static_cast<double>(keep->To) / 16000, 1.5 + c.Pad - 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, SpeechFinderTest,
    ::testing::Values(TrimCase{"Loud", 0.5, 0, 0.05}, TrimCase{"QuietAtMinus40Dbfs", 0.01, 0, 0.05},
                      TrimCase{"QuietOverHiss", 0.01, 0.0003, 0.05}, TrimCase{"LoudOverHiss", 0.5, 0.01, 0.05},
                      TrimCase{"NoPad", 0.5, 0, 0}, TrimCase{"LongPad", 0.5, 0, 0.5}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SpeechFinderTest, NeverCutsQuietSoundsNearTheLoudOnes) {
    // A soft onset (a breathy "h", 40 dB below the vowel) for 0.1 s before
    // the vowel, and a fading tail after it: both are kept.
    std::vector<float> samples = Burst(0.5, 0, 1.0, 0.5, 2.0);
    std::uint32_t noise = 7;
    for (std::size_t i = 14400; i < 16000; ++i) {
        noise = noise * 1664525u + 1013904223u;
        samples[i] += static_cast<float>(0.005 * (static_cast<double>(noise >> 8) / 8388608.0 - 1));
    }
    for (std::size_t i = 24000; i < 28000; ++i) {
        samples[i] += static_cast<float>(0.5 * std::exp(-static_cast<double>(i - 24000) / 400.0) * std::sin(static_cast<double>(i)));
    }
    SpeechFinder finder(16000);
    finder.Add(samples);
    const auto keep = finder.Keep(0);
    ASSERT_TRUE(keep);
    EXPECT_LE(keep->From, 14400u);
    // The tail is within 60 dB of the loudest frame for some 0.16 s.
    EXPECT_GE(keep->To, 24000u + 2000u);
}

TEST(SpeechFinderTest, KeepsWhatHasNoSilenceWhole) {
    SpeechFinder silent(16000);
    silent.Add(std::vector<float>(16000, 0.0f));
    EXPECT_FALSE(silent.Keep(0.05));
    SpeechFinder steady(16000);
    steady.Add(Tone(16000, 2.0, 440, 0.5));
    EXPECT_FALSE(steady.Keep(0.05));
    EXPECT_EQ(steady.Samples(), 32000u);
}

TEST(TrimmerTest, PassesOnOnlyTheKeptSamplesAcrossBlocks) {
    std::vector<float> samples(100);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
    Trimmer trimmer({.From = 15, .To = 42});
    std::vector<float> kept;
    for (std::size_t i = 0; i < samples.size(); i += 10) {
        const auto part = trimmer.Process(std::span<float>(samples).subspan(i, 10));
        kept.insert(kept.end(), part.begin(), part.end());
    }
    ASSERT_EQ(kept.size(), 27u);
    EXPECT_EQ(kept.front(), 15.0f);
    EXPECT_EQ(kept.back(), 41.0f);
}

// ---- Fades ----

TEST(FaderTest, StartsAndEndsAtZeroAndLeavesTheMiddle) {
    struct Case {
        const char* Name;
        std::size_t Length;
        std::uint64_t Fade;
    };
    for (const Case c : {Case{"Long", 1000, 80}, Case{"ShorterThanBothFades", 100, 80}, Case{"OneSample", 1, 80}}) {
        // The length is known only at the end: handed over in blocks, and
        // the held-back rest at Finish.
        const std::vector<float> ones(c.Length, 1.0f);
        std::vector<float> samples;
        Fader fader(c.Fade);
        for (std::size_t i = 0; i < ones.size(); i += 33) {
            const auto out = fader.Process(std::span<const float>(ones).subspan(i, std::min<std::size_t>(33, ones.size() - i)));
            samples.insert(samples.end(), out.begin(), out.end());
        }
        const auto rest = fader.Finish();
        samples.insert(samples.end(), rest.begin(), rest.end());
        ASSERT_EQ(samples.size(), c.Length) << c.Name;
        EXPECT_EQ(samples.front(), 0.0f) << c.Name;
        EXPECT_EQ(samples.back(), 0.0f) << c.Name;
        for (std::size_t i = 1; i < c.Length / 2; ++i) {
            EXPECT_GE(samples[i], samples[i - 1]) << c.Name << " at " << i;
            EXPECT_EQ(samples[i], samples[c.Length - 1 - i]) << c.Name << " at " << i;
        }
        if (c.Length > 2 * c.Fade) {
            const auto fade = static_cast<std::size_t>(c.Fade);
            EXPECT_EQ(samples[fade], 1.0f) << c.Name;
            EXPECT_EQ(samples[c.Length - 1 - fade], 1.0f) << c.Name;
            EXPECT_LT(samples[fade - 1], 1.0f) << c.Name;
        }
    }
}

// ---- Limiter ----

std::vector<float> Limit(Limiter& limiter, const std::vector<float>& in, std::size_t block = 700) {
    std::vector<float> out;
    const auto keep = [&](std::span<float> samples) {
        out.insert(out.end(), samples.begin(), samples.end());
        return true;
    };
    for (std::size_t i = 0; i < in.size(); i += block) {
        EXPECT_TRUE(limiter.Process(std::span<const float>(in).subspan(i, std::min(block, in.size() - i)), keep));
    }
    EXPECT_TRUE(limiter.Drain(keep));
    return out;
}

TEST(LimiterTest, KeepsEverySampleUnderTheCeilingAndTheRestAsItIs) {
    const float ceiling = 0.891f;
    // A quiet tone, then a burst 12 dB over the ceiling once the gain is
    // applied, then the quiet tone again.
    std::vector<float> in = Tone(16000, 1.5, 440, 0.1);
    for (std::size_t i = 8000; i < 12000; ++i) in[i] *= 8;
    Limiter limiter(2.0, ceiling, 80, 800);
    const std::vector<float> out = Limit(limiter, in);
    ASSERT_EQ(out.size(), in.size());
    EXPECT_LE(PeakOf(out), ceiling);
    // Before the burst's look-ahead, and once released, the gain alone.
    for (std::size_t i = 0; i < 7900; ++i) ASSERT_FLOAT_EQ(out[i], in[i] * 2) << i;
    for (std::size_t i = 23000; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i] * 2, 1e-3) << i;
    // The burst itself comes out at the ceiling, not far below it.
    EXPECT_GT(PeakOf(std::span<const float>(out).subspan(8000, 4000)), ceiling * 0.99);
    EXPECT_NEAR(limiter.DeepestDb(), Db(ceiling / 1.6), 0.1);
    EXPECT_GT(limiter.Reduced(), 4000u);
}

TEST(LimiterTest, LeavesWhatStaysUnderTheCeilingUntouched) {
    const std::vector<float> in = Tone(16000, 0.3, 1000, 0.4);
    Limiter limiter(2.0, 0.891f, 80, 800);
    const std::vector<float> out = Limit(limiter, in, 31);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_FLOAT_EQ(out[i], in[i] * 2) << i;
    EXPECT_EQ(limiter.Reduced(), 0u);
    EXPECT_EQ(limiter.DeepestDb(), 0.0);
}

TEST(LimiterTest, HandsOutASignalShorterThanItsLookAhead) {
    const std::vector<float> in{0.5f, -2.0f, 0.25f};
    Limiter limiter(1.0, 0.5f, 80, 800);
    const std::vector<float> out = Limit(limiter, in);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_LE(PeakOf(out), 0.5);
    EXPECT_LT(out[1], 0.0f);
}

// ---- Loudness ----

struct LoudnessCase {
    const char* Name;
    double Rate;
    std::vector<float> Samples;
};
void PrintTo(const LoudnessCase& c, std::ostream* out) { *out << c.Name; }

class LoudnessMeterTest : public ::testing::TestWithParam<LoudnessCase> {};

// The same figure as libebur128's, the reference the rest of the program
// and the tests measure with.
TEST_P(LoudnessMeterTest, AgreesWithLibebur128) {
    const LoudnessCase& c = GetParam();
    LoudnessMeter meter(c.Rate);
    for (std::size_t i = 0; i < c.Samples.size(); i += 1000) {
        meter.Add(std::span<const float>(c.Samples).subspan(i, std::min<std::size_t>(1000, c.Samples.size() - i)));
    }
    ebur128_state* reference = ebur128_init(1, static_cast<unsigned long>(c.Rate), EBUR128_MODE_I);
    ebur128_add_frames_float(reference, c.Samples.data(), c.Samples.size());
    double expected = 0;
    ebur128_loudness_global(reference, &expected);
    ebur128_destroy(&reference);
    if (std::isfinite(expected)) {
        EXPECT_NEAR(meter.Loudness(), expected, 0.03);
    } else {
        EXPECT_FALSE(std::isfinite(meter.Loudness())) << meter.Loudness();
    }
}

// A loud second, a quiet one (gated out relative to it), and silence.
std::vector<float> LoudQuietSilent(double rate) {
    std::vector<float> samples = Tone(rate, 1.0, 1000, 0.5);
    const std::vector<float> quiet = Tone(rate, 1.0, 500, 0.01);
    samples.insert(samples.end(), quiet.begin(), quiet.end());
    samples.resize(samples.size() + static_cast<std::size_t>(rate), 0.0f);
    return samples;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, LoudnessMeterTest,
    ::testing::Values(LoudnessCase{"Tone1kHzAt48k", 48000, Tone(48000, 3.0, 1000, 0.1)},
                      // Where the weighting lifts and where it cuts.
                      LoudnessCase{"Tone6kHzAt44k1", 44100, Tone(44100, 2.0, 6000, 0.3)},
                      LoudnessCase{"Tone40HzAt16k", 16000, Tone(16000, 2.0, 40, 0.5)},
                      LoudnessCase{"GatedAt16k", 16000, LoudQuietSilent(16000)},
                      LoudnessCase{"GatedAt48k", 48000, LoudQuietSilent(48000)},
                      LoudnessCase{"BelowTheAbsoluteGate", 48000, Tone(48000, 2.0, 1000, 1e-4)},
                      LoudnessCase{"ShorterThanABlock", 16000, Tone(16000, 0.3, 1000, 0.5)}),
    [](const auto& info) { return std::string(info.param.Name); });

// The measuring pass filters and weighs in one sweep; what it finds must be
// what the two stages give apart, whatever the blocks (the sweep's first and
// last rounds are its own).
TEST(HighPassAndWeighTest, GivesWhatTheHighPassAndTheMeterGiveApart) {
    std::vector<float> signal = Tone(48000, 1.5, 50, 0.2, 0.1);
    const std::vector<float> voice = Tone(48000, 1.5, 700, 0.3);
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] += i > signal.size() / 3 ? voice[i] : 0.0f;
    for (const std::size_t block : std::vector<std::size_t>{1, 2, 3, 4, 5, 997, 4096}) {
        std::vector<float> apart = signal;
        std::vector<float> together = signal;
        HighPass highPass(48000), fusedHighPass(48000);
        LoudnessMeter meter(48000), fusedMeter(48000);
        for (std::size_t i = 0; i < signal.size(); i += block) {
            const std::size_t count = std::min(block, signal.size() - i);
            const std::span<float> part = std::span<float>(apart).subspan(i, count);
            highPass.Process(part);
            meter.Add(part);
            HighPassAndWeigh(fusedHighPass, fusedMeter, std::span<float>(together).subspan(i, count));
        }
        EXPECT_EQ(together, apart) << "blocks of " << block;
        ASSERT_TRUE(std::isfinite(meter.Loudness()));
        EXPECT_EQ(fusedMeter.Loudness(), meter.Loudness()) << "blocks of " << block;
    }
}

// ---- The gain ----

TEST(FinishGainTest, MakesUpForWhatTheLimiterWillTake) {
    // Peaks 20 dB over the tone's level, 5 ms every 50 ms: at -16 LUFS they
    // would pass -1 dBFS.
    const double ceiling = 0.891;
    std::vector<float> peaky = Tone(16000, 2.0, 1000, 0.05);
    for (std::size_t i = 0; i < peaky.size(); ++i) {
        if (i % 800 < 80) peaky[i] *= 10;
    }
    LimiterLoss loss(16000);
    loss.Add(peaky);
    EXPECT_EQ(loss.LossDb(1.0, ceiling), 0.0);  // nothing reaches the ceiling
    EXPECT_GT(loss.LossDb(10.0, ceiling), 1.0);

    const Gain plain = FinishGain(-16, -30, LimiterLoss(16000), ceiling);
    EXPECT_NEAR(Db(plain.Factor), 14, 1e-9);
    const Gain madeUp = FinishGain(-16, -30, loss, ceiling);
    EXPECT_GT(Db(madeUp.Factor), 14.5);
    EXPECT_NEAR(Db(madeUp.Factor), 14 + loss.LossDb(madeUp.Factor, ceiling), 0.01);

    EXPECT_EQ(FinishGain(-16, -HUGE_VAL, loss, ceiling).Factor, 1.0);
    const Gain most = FinishGain(-16, -100, LimiterLoss(16000), ceiling);
    EXPECT_EQ(most.Factor, kMaxGain);
    EXPECT_TRUE(most.MaxLimited);
}

}  // namespace
}  // namespace vorn::resample
