// The resampling mode's engine on generated signals: rate, channels, level,
// clipping, dither, and rounding at every rate.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <random>

#include "Commands.h"
#include "ResampleMessages.h"
#include "Resample.h"
#include "Signals.h"
#include "support/FailingSource.h"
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
        lastRun = resampling.Run(state, host);
        if (!lastRun.Succeeded()) return std::nullopt;
        const Bytes bytes = ReadFile(dir / output);
        // The header must describe exactly the samples that follow it.
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 44), ExpectedHeader(static_cast<std::uint32_t>(bytes.size() - 44)));
        return OutputSamples(dir / output);
    }

    TempDir dir;
    ScriptedHost host;
    Outcome lastRun;  // of the last Run that reached the run
};

// A result near silence is reported in the run's outcome, not shown.
std::vector<Warning> NearSilence() { return {{WarningKind::NearSilence, 1}}; }

struct SineCase {
    const char* Name;
    int Rate;
    int Channels;
    int Format;
};
void PrintTo(const SineCase& c, std::ostream* out) { *out << c.Name; }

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
                         ::testing::Values(SineCase{"Pcm16At44100Mono", 44100, 1, kWav | SF_FORMAT_PCM_16},
                                           SineCase{"Pcm24At44100Stereo", 44100, 2, kWav | SF_FORMAT_PCM_24},
                                           SineCase{"FloatAt44100Stereo", 44100, 2, kWav | SF_FORMAT_FLOAT},
                                           SineCase{"Pcm24At48000Mono", 48000, 1, kWav | SF_FORMAT_PCM_24},
                                           SineCase{"Pcm16At48000Stereo", 48000, 2, kWav | SF_FORMAT_PCM_16},
                                           SineCase{"FloatAt48000Mono", 48000, 1, kWav | SF_FORMAT_FLOAT},
                                           // 64-bit float, WAVE_FORMAT_EXTENSIBLE, 8 and 32-bit PCM
                                           SineCase{"DoubleAt48000Stereo", 48000, 2, kWav | SF_FORMAT_DOUBLE},
                                           SineCase{"ExtensiblePcm16At44100Stereo", 44100, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
                                           SineCase{"Pcm8At22050Mono", 22050, 1, kWav | SF_FORMAT_PCM_U8},
                                           SineCase{"Pcm32At96000Mono", 96000, 1, kWav | SF_FORMAT_PCM_32},
                                           // other containers libsndfile reads itself
                                           SineCase{"W64Pcm16At48000Stereo", 48000, 2, SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                                           SineCase{"AiffPcm24At44100Mono", 44100, 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Above the new Nyquist frequency a tone is filtered out: every byte is the
// centre, 128, away from the first and last 40 samples where the tone starts
// and stops (truncating left 127/128 noise with lines at -46 dBFS here).
TEST_F(ResampleTest, ToneAboveTheNewNyquistBecomesSilence) {
    for (const int rate : {44100, 48000}) {
        for (const double frequency : {9000.0, 10000.0, 12000.0}) {
            const auto input = dir / "high.wav";
            WriteSignal(input, rate, 1, kWav | SF_FORMAT_PCM_24, 1.0, Sine(frequency, std::pow(10, -1 / 20.0)));
            const auto out = Run(input);
            ASSERT_TRUE(out);
            ASSERT_GT(out->size(), 80u);
            const std::vector<std::uint8_t> inner(out->begin() + 40, out->end() - 40);
            EXPECT_EQ(inner, std::vector<std::uint8_t>(inner.size(), 128)) << rate << " Hz, tone " << frequency;
        }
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
    EXPECT_EQ(WarningsOf(lastRun), NearSilence());
    EXPECT_TRUE(host.Notices.empty());
    host.Notices.clear();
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
    host.Notices.clear();

    Options third;
    third.Channel = 3;
    EXPECT_FALSE(Run(rightOnly, third, "out3.wav"));
    ASSERT_EQ(host.Notices.size(), 1u);
    EXPECT_EQ(host.Notices[0].Text, std::string(resample::kNoSuchChannel) + "3");
    EXPECT_FALSE(fs::exists(dir / "out3.wav"));
}

// A layout libsndfile reports is mixed by the BS.775 downmix: dialogue in the
// centre at -3 dB (the mean put it at -15.6 dB), the LFE left out, each
// surround -3 dB into its side. Without a layout six channels get the mean.
TEST_F(ResampleTest, SurroundLayoutsAreMixedByTheStandardDownmix) {
    const std::vector<int> fivePointOne{SF_CHANNEL_MAP_LEFT,         SF_CHANNEL_MAP_RIGHT,
                                        SF_CHANNEL_MAP_CENTER,       SF_CHANNEL_MAP_LFE,
                                        SF_CHANNEL_MAP_REAR_LEFT,    SF_CHANNEL_MAP_REAR_RIGHT};
    const struct {
        const char* Name;
        int Channel;  // the one channel holding a 0.5 sine
        std::vector<int> Layout;
        double Level;
        std::string_view LogLine;
    } cases[] = {
        {"centre", 2, fivePointOne, 0.5 * 0.70710678, resample::kLogDownmixed},
        {"left", 0, fivePointOne, 0.25, resample::kLogDownmixed},
        {"surround", 4, fivePointOne, 0.5 * 0.35355339, resample::kLogDownmixed},
        {"lfe", 3, fivePointOne, 0.0, resample::kLogDownmixed},
        {"unlabelled centre", 2, {}, 0.5 / 6, resample::kLogMixed},  // AIFF: no layout
    };
    for (const auto& c : cases) {
        const auto input = dir / "six.wav";
        WriteSignal(input, 48000, 6, (c.Layout.empty() ? SF_FORMAT_AIFF : SF_FORMAT_WAVEX) | SF_FORMAT_PCM_16, 1.0,
                    [&](double t, int channel) { return channel == c.Channel ? Sine(1000, 0.5)(t, 0) : 0.0; }, c.Layout);
        host.Log.clear();
        const auto out = Run(input);
        ASSERT_TRUE(out) << c.Name;
        EXPECT_NEAR(Extremes(*out).second, Mapped(c.Level), 1) << c.Name;
        EXPECT_NEAR(Extremes(*out).first, Mapped(-c.Level), 1) << c.Name;
        EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), c.LogLine) != host.Log.end()) << c.Name;
    }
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
    EXPECT_EQ(*out, (std::vector<std::uint8_t>{255, 0, 255, 255, 192}));
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), std::string(resample::kLogClipped) + "4") != host.Log.end());

    // The finish too: its later passes leave the check to its first.
    Options finish;
    finish.Finish = true;
    for (const Options& options : {Options{}, finish}) {
        for (const float broken : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            host.Notices.clear();
            EXPECT_FALSE(Run(FloatMono16k(dir, {0.5f, broken, 0.5f}), options));
            ASSERT_EQ(host.Notices.size(), 1u);
            EXPECT_EQ(host.Notices[0], (Notice{std::string(resample::kNotANumber), std::string(notices::kInputErrorCaption)}));
        }
    }
}

// More than one clipped sample in a thousand is a warning with the way out,
// and the outcome counts them; fewer pass with the log line alone.
TEST_F(ResampleTest, HeavyClippingIsAWarning) {
    const struct {
        const char* Name;
        std::size_t Clipped;  // of 2000 samples at 0.25, this many at 1.5
        bool Warned;
    } cases[] = {{"none", 0, false}, {"one in a thousand", 2, false}, {"more", 3, true}};
    for (const auto& c : cases) {
        std::vector<float> samples(2000, 0.25f);
        std::fill_n(samples.begin(), c.Clipped, 1.5f);
        host.Notices.clear();
        ConverterState state{};
        resample::Resampling resampling({});
        ASSERT_TRUE(resampling.Open(state, FloatMono16k(dir, samples), host).Succeeded()) << c.Name;
        ASSERT_TRUE(OpenOutput(state, dir / "out.wav", host).Succeeded()) << c.Name;
        const Outcome outcome = resampling.Run(state, host);
        ASSERT_TRUE(outcome.Succeeded()) << c.Name;
        EXPECT_EQ(outcome.ClippedSamples, c.Clipped) << c.Name;
        // Reported once: a warning when heavy, else only counted.
        std::vector<Warning> expected;
        if (c.Clipped > 0) expected.push_back({c.Warned ? WarningKind::HeavilyClipped : WarningKind::Clipped, c.Clipped});
        EXPECT_EQ(WarningsOf(outcome), expected) << c.Name;
        EXPECT_TRUE(host.Notices.empty()) << c.Name;
    }
}

// A WAV file that ends before its declared length: the missing end is made
// up with silence and counted, as the plain mode does, while the file holds
// at least as much as is missing; beyond that, what it holds is converted,
// the rest is counted as missing and warned about, and nothing is made up.
TEST_F(ResampleTest, AFileCutShortIsMadeUpOrCountedAsMissing) {
    const struct {
        const char* Name;
        std::size_t Held;  // of 4000 declared 16-bit samples at 16 kHz, each 0.5
        std::uint64_t MadeUp;
        std::uint64_t Missing;
    } cases[] = {{"whole", 4000, 0, 0}, {"three quarters", 3000, 1000, 0}, {"half", 2000, 2000, 0}, {"a quarter", 1000, 0, 3000}};
    for (const auto& c : cases) {
        WavLayout layout;
        layout.Samples = Int16Samples(std::vector<std::int16_t>(c.Held, 16384));
        layout.DeclaredDataLength = 8000;
        layout.MinimumFileSize = 0;
        host.Notices.clear();
        ConverterState state{};
        resample::Resampling resampling({});
        ASSERT_TRUE(resampling.Open(state, dir.Write("cut.wav", MakeWav(layout)), host).Succeeded()) << c.Name;
        ASSERT_TRUE(OpenOutput(state, dir / "out.wav", host).Succeeded()) << c.Name;
        const Outcome outcome = resampling.Run(state, host);
        ASSERT_TRUE(outcome.Succeeded()) << c.Name;
        EXPECT_EQ(outcome.MadeUpSamples, c.MadeUp) << c.Name;
        EXPECT_EQ(outcome.MissingSamples, c.Missing) << c.Name;
        std::vector<std::uint8_t> expected(c.Held, 192);
        expected.resize(c.Held + static_cast<std::size_t>(c.MadeUp), 128);
        EXPECT_EQ(OutputSamples(dir / "out.wav"), expected) << c.Name;
        std::vector<Warning> warnings;
        if (c.Missing > 0) warnings.push_back({WarningKind::DeclaredFarMore, c.Missing});
        if (c.MadeUp > 0) warnings.push_back({WarningKind::MadeUp, c.MadeUp});
        EXPECT_EQ(WarningsOf(outcome), warnings) << c.Name;
        EXPECT_TRUE(host.Notices.empty()) << c.Name;
    }
}

// The 16 kHz WAV inputs the plain mode converts are rounded to the nearest
// step here too, as every other rate is (the plain mode's truncation is half
// a step low, and its float scale one step short): every value of the width
// (16-bit: all 65536; float: a spread over [-1, 1], the signs of zero and
// the tiniest negatives) in the first channel, a different signal in the
// second, which --channel 1 leaves out. 8-bit bytes stay as they are.
struct SixteenKilohertzCase {
    const char* Name;
    std::uint16_t CompressionCode;
    std::uint16_t Channels;
    std::uint16_t BitsPerSample;
};
void PrintTo(const SixteenKilohertzCase& c, std::ostream* out) { *out << c.Name; }

class SixteenKilohertzTest : public ResampleTest, public ::testing::WithParamInterface<SixteenKilohertzCase> {};

TEST_P(SixteenKilohertzTest, RoundsToTheNearestStep) {
    const SixteenKilohertzCase c = GetParam();
    // Half a step and more goes away from the centre; beyond the ends, clipped.
    const auto nearest = [](double value) {
        return static_cast<std::uint8_t>(std::clamp(std::round(value * 128), -128.0, 127.0) + 128);
    };
    Bytes samples;
    std::vector<std::uint8_t> expected;
    std::mt19937 random(7);
    if (c.BitsPerSample == 8) {
        for (int x = 0; x < 1024; ++x) {
            samples.insert(samples.end(), {static_cast<std::uint8_t>(x), std::uint8_t{7}});
            expected.push_back(static_cast<std::uint8_t>(x));
        }
    } else if (c.BitsPerSample == 16) {
        for (int x = -32768; x <= 32767; ++x) {
            const Bytes first = Int16Samples({static_cast<std::int16_t>(x)});
            samples.insert(samples.end(), first.begin(), first.end());
            if (c.Channels == 2) {
                const Bytes second = Int16Samples({static_cast<std::int16_t>(-x / 2)});
                samples.insert(samples.end(), second.begin(), second.end());
            }
            expected.push_back(nearest(x / 32768.0));
        }
    } else {
        std::vector<float> values{1.0f, -1.0f, 0.0f, -0.0f, 0.5f, -0.5f, -1e-30f, -1e-10f, 1e-10f, 0.99999994f};
        std::uniform_real_distribution<float> any(-1.0f, 1.0f);
        for (int i = 0; i < 5000; ++i) values.push_back(any(random));
        std::vector<float> frames;
        for (const float v : values) {
            frames.push_back(v);
            if (c.Channels == 2) frames.push_back(-v / 3);
            expected.push_back(nearest(v));
        }
        samples = FloatSamples(frames);
    }
    WavLayout layout;
    layout.CompressionCode = c.CompressionCode;
    layout.Channels = c.Channels;
    layout.BitsPerSample = c.BitsPerSample;
    layout.BlockAlign = static_cast<std::uint16_t>(c.Channels * c.BitsPerSample / 8);
    layout.ByteRate = 16000u * layout.BlockAlign;
    layout.Samples = samples;
    layout.MinimumFileSize = 0;
    const auto input = dir.Write("in.wav", MakeWav(layout));

    Options options;
    if (c.Channels == 2) options.Channel = 1;
    const auto out = Run(input, options);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, expected);
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), resample::kLogNotResampled) != host.Log.end());
    EXPECT_TRUE(std::find(host.Log.begin(), host.Log.end(), resample::kLogRounded) != host.Log.end());
}

INSTANTIATE_TEST_SUITE_P(PlainModesInputs, SixteenKilohertzTest,
                         ::testing::Values(SixteenKilohertzCase{"Int16Mono", 1, 1, 16}, SixteenKilohertzCase{"Int16Stereo", 1, 2, 16},
                                           SixteenKilohertzCase{"FloatMono", 3, 1, 32}, SixteenKilohertzCase{"FloatStereo", 3, 2, 32},
                                           SixteenKilohertzCase{"EightBitStereo", 1, 2, 8}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The output format itself goes through unchanged: every byte value of a
// 16 kHz 8-bit mono file, and -R run on its own output.
TEST_F(ResampleTest, ItsOwnFormatComesOutByteForByte) {
    Bytes all;
    for (int x = 0; x < 256; ++x) all.push_back(static_cast<std::uint8_t>(x));
    WavLayout layout;
    layout.BitsPerSample = 8;
    layout.BlockAlign = 1;
    layout.ByteRate = 16000;
    layout.Samples = all;
    layout.MinimumFileSize = 0;
    const Bytes input = MakeWav(layout);
    ASSERT_TRUE(Run(dir.Write("eight.wav", input), {}, "eight-out.wav"));
    EXPECT_EQ(ReadFile(dir / "eight-out.wav"), input);
    // With a chunk before the data the header becomes the plain 44 bytes;
    // the samples stay.
    layout.ChunksBeforeData = Chunk("LIST", Bytes(20, 'x'));
    const auto out = Run(dir.Write("listed.wav", MakeWav(layout)), {}, "listed-out.wav");
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, all);

    const auto tone = dir / "tone.wav";
    WriteSignal(tone, 44100, 2, kWav | SF_FORMAT_PCM_24, 0.5, Sine(440, 0.7));
    ASSERT_TRUE(Run(tone, {}, "once.wav"));
    ASSERT_TRUE(Run(dir / "once.wav", {}, "twice.wav"));
    EXPECT_EQ(ReadFile(dir / "twice.wav"), ReadFile(dir / "once.wav"));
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

    // On digital silence the dither alone shows: 127, 128 and 129 only, 1/8
    // each side (a triangle over one step either side passes half a step
    // with probability 1/8), centred on 128 (truncation put every byte at
    // 127 or 128, half a step low).
    const auto silence = dir / "silence.wav";
    WriteSignal(silence, 48000, 1, kWav | SF_FORMAT_PCM_16, 2.0, [](double, int) { return 0.0; });
    host.Notices.clear();
    const auto hiss = Run(silence, dithered, "d.wav");
    ASSERT_TRUE(hiss);
    std::map<int, double> shares;
    double sum = 0;
    for (const std::uint8_t b : *hiss) {
        shares[b] += 1.0 / static_cast<double>(hiss->size());
        sum += b;
    }
    ASSERT_EQ(shares.size(), 3u);
    EXPECT_NEAR(shares[127], 0.125, 0.005);
    EXPECT_NEAR(shares[128], 0.75, 0.005);
    EXPECT_NEAR(shares[129], 0.125, 0.005);
    EXPECT_NEAR(sum / static_cast<double>(hiss->size()), 128.0, 0.005);
    // The dither is no signal: the result is still near silence.
    EXPECT_EQ(WarningsOf(lastRun), NearSilence());
    EXPECT_TRUE(host.Notices.empty());

    // The dither itself: within one step either side, centred, and peaked in
    // the middle as a triangle is.
    resample::TpdfDither dither;
    double total = 0;
    int inner = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const float d = dither.Next();
        ASSERT_LT(std::fabs(d), 1.0f);
        total += d;
        inner += std::fabs(d) < 0.5f;
    }
    EXPECT_NEAR(total / kDraws, 0, 0.01);
    EXPECT_NEAR(inner / double{kDraws}, 0.75, 0.01);  // a triangle holds 3/4 within half its width
}

// An output that takes no writes ends the run with the write error and both
// files closed, whichever block fails.
TEST_F(ResampleTest, AFailedWriteEndsTheRun) {
    const auto input = dir / "tone.wav";
    WriteSignal(input, 48000, 2, kWav | SF_FORMAT_PCM_16, 1.0, Sine(1000, 0.5));
    ConverterState state{};
    resample::Resampling resampling({});
    ASSERT_TRUE(resampling.Open(state, input, host).Succeeded());
    ASSERT_TRUE(OpenOutput(state, dir / "out.wav", host).Succeeded());
    // The staged stream swapped for one that takes no writes.
    state.OutputFile = RefusingSink::Open();
    const Outcome outcome = resampling.Run(state, host);
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(*outcome.Error, notices::kOutputWriteError);
    EXPECT_FALSE(state.InputReady || state.OutputReady || state.InputFile || state.OutputFile);
    EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// The whole run's ends short of a prompt: each shows its notice with the
// system's reason, closes both files, and leaves the output that was there
// before untouched.
struct RunFailureCase {
    const char* Name;
    Options Mode;
    std::uint64_t FailFrom;       // where the input's source fails; 0: never
    std::uint64_t MaxSamples;     // the output's limit
    bool FailsAtOpen;
    vorn::Notice Expected;
    int SystemError;
};
void PrintTo(const RunFailureCase& c, std::ostream* out) { *out << c.Name; }

class RunFailureTest : public ResampleTest, public ::testing::WithParamInterface<RunFailureCase> {};

TEST_P(RunFailureTest, EndsWithItsNoticeAndKeepsTheOldOutput) {
    const RunFailureCase& c = GetParam();
    const auto recording = dir / "tone.wav";
    WriteSignal(recording, 44100, 2, kWav | SF_FORMAT_PCM_24, 1.0, Sine(1000, 0.5));
    Bytes input = ReadFile(recording);
    const auto output = dir.Write("out.wav", Bytes{'o', 'l', 'd'});
    const std::uint64_t failFrom = c.FailFrom == 0 ? input.size() : c.FailFrom;

    ConverterState state{};
    resample::Resampling resampling(c.Mode, c.MaxSamples);
    Outcome outcome = resampling.Open(state, FailingSource::Open(std::move(input), failFrom), host);
    ASSERT_EQ(outcome.Succeeded(), !c.FailsAtOpen);
    if (outcome.Succeeded()) {
        ASSERT_TRUE(OpenOutput(state, output, host).Succeeded());
        outcome = resampling.Run(state, host);
    }
    ASSERT_FALSE(outcome.Succeeded());
    EXPECT_EQ(*outcome.Error, c.Expected);
    EXPECT_EQ(outcome.SystemError, c.SystemError);
    ASSERT_FALSE(host.Notices.empty());
    EXPECT_EQ(host.Notices.back().Text, c.Expected.Text);
    EXPECT_EQ(host.Notices.back().Caption, c.Expected.Caption);
    EXPECT_FALSE(state.InputReady || state.OutputReady || state.InputFile || state.OutputFile);
    EXPECT_EQ(ReadFile(output), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 2) << "a staged file was left";
}

const vorn::Notice kTooLongNotice = notices::OutputError(resample::kTooLong);

Options Levelled(Level leveling) {
    Options options;
    options.Leveling = leveling;
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    WholeRun, RunFailureTest,
    ::testing::Values(
        // The header itself cannot be read: refused at once, not taken for a file libsndfile does not know.
        RunFailureCase{"ReadErrorInTheHeader", {}, 20, resample::kMaxOutputSamples, true, notices::kInputReadError, EIO},
        // Half way through the only pass.
        RunFailureCase{"ReadErrorInTheSamples", {}, 132000, resample::kMaxOutputSamples, false, notices::kInputReadError, EIO},
        // In the meter's pass, before anything is written.
        RunFailureCase{"ReadErrorWhileMeasuring", Levelled(Level::Peak), 132000, resample::kMaxOutputSamples, false,
                       notices::kInputReadError, EIO},
        // A second makes 16000 samples; a limit below that is the 4 GiB a WAV can describe, in small.
        RunFailureCase{"OutputLimit", {}, 0, 10000, false, kTooLongNotice, 0},
        RunFailureCase{"OutputLimitAfterMeasuring", Levelled(Level::Loudness), 0, 15999, false, kTooLongNotice, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// An input whose bytes never end: a recording, then zeros up to a terabyte,
// as a device or a network file system that keeps answering would give.
class EndlessSource final : public ByteSource {
public:
    explicit EndlessSource(Bytes start) : start_(std::move(start)) {}

    std::uint64_t Size() override { return std::uint64_t{1} << 40; }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int&) override {
        if (offset >= Size()) return 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), Size() - offset));
        std::fill_n(into.begin(), count, std::byte{0});
        if (offset < start_.size()) {
            const std::size_t known = std::min(count, start_.size() - static_cast<std::size_t>(offset));
            std::memcpy(into.data(), start_.data() + offset, known);
        }
        return count;
    }

private:
    Bytes start_;
};

// A decoder that reads on and on without decoding anything is stopped after
// a bounded number of reads, and the run ends with the reason instead of
// spinning: libvorbisfile looks for its next page through every byte there
// is, here a terabyte of zeros, after the sound or in place of a header.
TEST_F(ResampleTest, ADecoderThatReadsWithoutDecodingIsStopped) {
    struct Case {
        const char* Name;
        int Format;
        bool HeaderOnly;  // the recording's first page alone: no header can be found
    };
    const Case cases[] = {
        {"Vorbis, then zeros", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false},
        {"Vorbis's first page, then zeros", SF_FORMAT_OGG | SF_FORMAT_VORBIS, true},
    };
    const std::string expected = std::string(resample::kCannotRead) + std::string(resample::kDecoderStalled);
    for (const Case& c : cases) {
        const auto recording = dir / "tone.ogg";
        WriteSignal(recording, 48000, 1, c.Format, 0.5, Sine(440, 0.5));
        Bytes bytes = ReadFile(recording);
        if (c.HeaderOnly) {
            const Bytes page{'O', 'g', 'g', 'S'};
            const auto second = std::search(bytes.begin() + 1, bytes.end(), page.begin(), page.end());
            ASSERT_NE(second, bytes.end()) << c.Name;
            bytes.erase(second, bytes.end());
        }
        host.Notices.clear();
        ConverterState state{};
        resample::Resampling resampling({});
        Outcome outcome = resampling.Open(state, InputStream::Reading(std::make_unique<EndlessSource>(std::move(bytes))), host);
        ASSERT_EQ(outcome.Succeeded(), !c.HeaderOnly) << c.Name;
        if (outcome.Succeeded()) {
            ASSERT_TRUE(OpenOutput(state, dir / "out.wav", host).Succeeded()) << c.Name;
            outcome = resampling.Run(state, host);
        }
        ASSERT_FALSE(outcome.Succeeded()) << c.Name;
        ASSERT_FALSE(host.Notices.empty()) << c.Name;
        EXPECT_EQ(host.Notices.back().Text, expected) << c.Name;
        EXPECT_EQ(host.Notices.back().Caption, notices::kInputErrorCaption) << c.Name;
        EXPECT_FALSE(state.InputFile || state.OutputFile) << c.Name;
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << c.Name;
    }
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
