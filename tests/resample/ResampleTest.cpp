// The resampling mode's engine on generated signals: rate, channels, level,
// clipping, dither, and identity with the strict mode.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Commands.h"
#include "ResampleMessages.h"
#include "Resample.h"
#include "Signals.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using resample::Level;
using resample::Options;

class ResampleTest : public ::testing::Test {
protected:
    // Runs the mode on `input`; returns the output's samples, or nothing when
    // it refused.
    std::optional<std::vector<std::uint8_t>> Run(const fs::path& input, const Options& options = {},
                                                 const std::string& output = "out.wav") {
        ConverterState state{};
        resample::Resampling resampling(options);
        if (!resampling.Open(state, input, host).Succeeded()) return std::nullopt;
        if (!OpenOutput(state, dir / output, host).Succeeded()) return std::nullopt;
        if (!resampling.Run(state, host).Succeeded()) return std::nullopt;
        const Bytes bytes = ReadFile(dir / output);
        // The header must describe exactly the samples that follow it.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 44), ExpectedHeader(static_cast<std::uint32_t>(bytes.size() - 44)));
        return OutputSamples(dir / output);
    }

    // The strict mode's three commands on `input`, into `output`.
    void StrictMode(const fs::path& input, const std::string& output) {
        ConverterState strict{};
        InspectInput(strict, input, host);
        OpenOutput(strict, dir / output, host);
        Convert(strict, host);
    }

    TempDir dir;
    ScriptedHost host;
};

struct SineCase {
    int Rate;
    int Channels;
    int Format;
};

class SineTest : public ResampleTest, public ::testing::WithParamInterface<SineCase> {};

// A 1 kHz sine at half scale keeps its frequency, length and level: the peaks
// map to within one step of 0.5 and -0.5.
TEST_P(SineTest, KeepsFrequencyLengthAndLevel) {
    const SineCase c = GetParam();
    const auto input = dir / "sine.wav";
    WriteSignal(input, c.Rate, c.Channels, c.Format, 1.0, Sine(1000, 0.5));
    const auto out = Run(input);
    ASSERT_TRUE(out) << (host.Notices.empty() ? "" : host.Notices[0].Text);
    EXPECT_NEAR(static_cast<double>(out->size()), 16000, 1);
    EXPECT_NEAR(Frequency(*out), 1000, 2);
    const auto [low, high] = Extremes(*out);
    EXPECT_NEAR(high, Mapped(0.5), 1);
    EXPECT_NEAR(low, Mapped(-0.5), 1);
}

constexpr int kWav = SF_FORMAT_WAV;
INSTANTIATE_TEST_SUITE_P(RatesDepthsChannels, SineTest,
                         ::testing::Values(SineCase{44100, 1, kWav | SF_FORMAT_PCM_16},
                                           SineCase{44100, 2, kWav | SF_FORMAT_PCM_24},
                                           SineCase{44100, 2, kWav | SF_FORMAT_FLOAT},
                                           SineCase{48000, 1, kWav | SF_FORMAT_PCM_24},
                                           SineCase{48000, 2, kWav | SF_FORMAT_PCM_16},
                                           SineCase{48000, 1, kWav | SF_FORMAT_FLOAT},
                                           // 64-bit float, WAVE_FORMAT_EXTENSIBLE, 8 and 32-bit PCM
                                           SineCase{48000, 2, kWav | SF_FORMAT_DOUBLE},
                                           SineCase{44100, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                                           SineCase{22050, 1, kWav | SF_FORMAT_PCM_U8},
                                           SineCase{96000, 1, kWav | SF_FORMAT_PCM_32},
                                           // other containers libsndfile reads itself
                                           SineCase{48000, 2, SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                                           SineCase{44100, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24}));

// Above the new Nyquist frequency a tone is filtered out: silence within one
// step of the centre, away from the edges where the tone starts and stops.
TEST_F(ResampleTest, ToneAboveTheNewNyquistBecomesSilence) {
    for (const int rate : {44100, 48000}) {
        const auto input = dir / "high.wav";
        WriteSignal(input, rate, 1, kWav | SF_FORMAT_PCM_16, 1.0, Sine(10000, 0.9));
        const auto out = Run(input);
        ASSERT_TRUE(out);
        const auto [low, high] = Extremes(*out);
        EXPECT_GE(low, 127) << rate;
        EXPECT_LE(high, 129) << rate;
    }
}

TEST_F(ResampleTest, ChannelsArePickedOrMixedByTheirMean) {
    const auto rightOnly = dir / "right.wav";
    WriteSignal(rightOnly, 48000, 2, kWav | SF_FORMAT_PCM_16, 1.0,
                [](double t, int channel) { return channel == 1 ? Sine(1000, 0.5)(t, 0) : 0.0; });
    Options second;
    second.Channel = 2;
    auto out = Run(rightOnly, second);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(0.5), 1);
    Options first;
    first.Channel = 1;
    out = Run(rightOnly, first);
    ASSERT_TRUE(out);
    EXPECT_EQ(Extremes(*out), std::make_pair(128, 128));
    // The mean of both: half the level.
    out = Run(rightOnly);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(0.25), 1);

    const auto opposite = dir / "opposite.wav";
    WriteSignal(opposite, 44100, 2, kWav | SF_FORMAT_FLOAT, 1.0,
                [](double t, int channel) { return (channel == 0 ? 1 : -1) * Sine(1000, 0.5)(t, 0); });
    out = Run(opposite);
    ASSERT_TRUE(out);
    EXPECT_EQ(Extremes(*out), std::make_pair(128, 128));

    Options third;
    third.Channel = 3;
    EXPECT_FALSE(Run(rightOnly, third, "out3.wav"));
    ASSERT_EQ(host.Notices.size(), 1u);
    EXPECT_EQ(host.Notices[0].Text, std::string(resample::kNoSuchChannel) + "3");
    EXPECT_FALSE(fs::exists(dir / "out3.wav"));
}

// Output loudness, measured on the 8-bit samples read back as floats.
double Loudness(const std::vector<std::uint8_t>& samples) {
    std::vector<float> values;
    for (const std::uint8_t b : samples) values.push_back((static_cast<float>(b) - 128.0f) / 127.0f);
    ebur128_state* meter = ebur128_init(1, 16000, EBUR128_MODE_I);
    ebur128_add_frames_float(meter, values.data(), values.size());
    double loudness = 0;
    ebur128_loudness_global(meter, &loudness);
    ebur128_destroy(&meter);
    return loudness;
}

TEST_F(ResampleTest, LevelOptionsHitTheirTargets) {
    const auto quiet = dir / "quiet.wav";
    WriteSignal(quiet, 44100, 1, kWav | SF_FORMAT_PCM_16, 3.0, Sine(440, 0.1));

    // Without a level option the level is left as it is.
    auto out = Run(quiet);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(0.1), 1);

    Options peak;
    peak.Leveling = Level::Peak;  // default -1 dBFS
    out = Run(quiet, peak);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(std::pow(10, -1 / 20.0)), 1);
    peak.PeakDbfs = -6;
    out = Run(quiet, peak);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(std::pow(10, -6 / 20.0)), 1);

    Options loud;
    loud.Leveling = Level::Loudness;
    loud.LoudnessLufs = -23;
    out = Run(quiet, loud);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Loudness(*out), -23, 0.5);
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), resample::kLogPeakLimited) == host.Log.end());

    // A target that would push the peak past -1 dBFS is lowered to keep it
    // there, by scaling: the sine keeps its shape, nothing is clipped.
    loud.LoudnessLufs = -3;
    out = Run(quiet, loud);
    ASSERT_TRUE(out);
    EXPECT_NEAR(Extremes(*out).second, Mapped(std::pow(10, -1 / 20.0)), 1);
    EXPECT_NEAR(Extremes(*out).first, Mapped(-std::pow(10, -1 / 20.0)), 1);
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), resample::kLogPeakLimited) != host.Log.end());
}

TEST_F(ResampleTest, GainLeavesSilenceAndUnmeasurableLoudnessAlone) {
    Options loud;
    loud.Leveling = Level::Loudness;
    loud.LoudnessLufs = -16;
    EXPECT_EQ(resample::GainFor(loud, 0.0, -HUGE_VAL).Factor, 1.0);
    EXPECT_EQ(resample::GainFor(loud, 0.5, -HUGE_VAL).Factor, 1.0);
    Options peak;
    peak.Leveling = Level::Peak;
    EXPECT_EQ(resample::GainFor(peak, 0.0, -HUGE_VAL).Factor, 1.0);
    EXPECT_DOUBLE_EQ(resample::GainFor(peak, 0.5, -HUGE_VAL).Factor, std::pow(10, -1 / 20.0) / 0.5);
}

// Float input of 16 kHz mono, written by the fixture the strict mode's tests
// use, holding `samples`.
fs::path FloatMono16k(const TempDir& dir, const std::vector<float>& samples) {
    WavLayout layout;
    layout.CompressionCode = 3;
    layout.BitsPerSample = 32;
    layout.BlockAlign = 4;
    layout.ByteRate = 64000;
    layout.Samples = FloatSamples(samples);
    layout.MinimumFileSize = 0;
    return dir.Write("float.wav", MakeWav(layout));
}

TEST_F(ResampleTest, ClipsInsteadOfWrappingAndRefusesNotANumber) {
    // The strict mode wraps 1.5 to 62 and -1.5 to 194; here they clip.
    auto out = Run(FloatMono16k(dir, {1.5f, -1.5f, 2.0f, 1e30f, 0.5f}));
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, (std::vector<std::uint8_t>{255, 1, 255, 255, 191}));
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), std::string(resample::kLogClipped) + "4") != host.Log.end());

    for (const float broken : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        host.Notices.clear();
        EXPECT_FALSE(Run(FloatMono16k(dir, {0.5f, broken, 0.5f})));
        ASSERT_EQ(host.Notices.size(), 1u);
        EXPECT_EQ(host.Notices[0], (Notice{std::string(resample::kNotANumber), std::string(notices::kInputErrorCaption)}));
    }
}

// For what the strict mode accepts as 16 kHz float mono within [-1, 1], the
// two modes give the same bytes, header included.
TEST_F(ResampleTest, SixteenKilohertzFloatMonoIsTheStrictModesOutput) {
    std::vector<float> samples{1.0f, -1.0f, 0.0f, -0.0f, 0.5f, -0.5f, -1e-30f, -1e-10f, 1e-10f, 0.99999994f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int i = 0; i < 5000; ++i) samples.push_back(any(random));
    const auto input = FloatMono16k(dir, samples);

    StrictMode(input, "strict.wav");
    ASSERT_TRUE(Run(input, {}, "resampled.wav"));
    EXPECT_EQ(ReadFile(dir / "resampled.wav"), ReadFile(dir / "strict.wav"));
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), resample::kLogNotResampled) != host.Log.end());
}

// 16-bit input at 16 kHz: the strict mode divides by 256 (0 to 255), this
// mode reads x / 32768 and maps it as a float (1 to 255). Every one of the
// 65536 values is within one step; 32767 of them come out one lower and
// -32768 one higher.
TEST_F(ResampleTest, SixteenBitInputIsWithinOneStepOfTheStrictMode) {
    std::vector<std::int16_t> all;
    for (int x = -32768; x <= 32767; ++x) all.push_back(static_cast<std::int16_t>(x));
    const auto input = dir.Write("all.wav", MonoWav(Int16Samples(all)));
    StrictMode(input, "strict.wav");
    const auto resampled = Run(input);
    ASSERT_TRUE(resampled);
    const auto reference = OutputSamples(dir / "strict.wav");
    ASSERT_EQ(resampled->size(), reference.size());
    std::map<int, int> differences;
    for (std::size_t i = 0; i < reference.size(); ++i) ++differences[int{(*resampled)[i]} - int{reference[i]}];
    EXPECT_EQ(differences, (std::map<int, int>{{-1, 32767}, {0, 32768}, {1, 1}}));
}

TEST_F(ResampleTest, DitherIsTriangularOfOneStepAndRepeatable) {
    const auto input = dir / "tone.wav";
    WriteSignal(input, 48000, 1, kWav | SF_FORMAT_FLOAT, 1.0, Sine(1000, 0.3));
    Options dithered;
    dithered.Dither = true;
    const auto first = Run(input, dithered, "a.wav");
    const auto second = Run(input, dithered, "b.wav");
    const auto plain = Run(input, {}, "c.wav");
    ASSERT_TRUE(first && second && plain);
    EXPECT_EQ(*first, *second);
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain->size(); ++i) {
        EXPECT_LE(std::abs(int{(*first)[i]} - int{(*plain)[i]}), 1) << i;
        changed += (*first)[i] != (*plain)[i];
    }
    EXPECT_GT(changed, plain->size() / 10);

    // The dither itself: within one step either side, centred, and peaked in
    // the middle as a triangle is.
    resample::TpdfDither dither;
    double sum = 0;
    int inner = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const float d = dither.Next() * 127.0f;
        ASSERT_LT(std::fabs(d), 1.0f);
        sum += d;
        inner += std::fabs(d) < 0.5f;
    }
    EXPECT_NEAR(sum / kDraws, 0, 0.01);
    EXPECT_NEAR(inner / double{kDraws}, 0.75, 0.01);  // a triangle holds 3/4 within half its width
}

TEST_F(ResampleTest, UnreadableFileIsRefusedWithLibsndfilesReason) {
    const auto text = dir.Write("notes.wav", Bytes(2000, 'x'));
    EXPECT_FALSE(Run(text));
    ASSERT_EQ(host.Notices.size(), 1u);
    EXPECT_EQ(host.Notices[0].Caption, notices::kInputErrorCaption);
    EXPECT_EQ(host.Notices[0].Text.rfind(resample::kCannotRead, 0), 0u) << host.Notices[0].Text;
    EXPECT_GT(host.Notices[0].Text.size(), resample::kCannotRead.size());
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

}  // namespace
}  // namespace vorn::test
