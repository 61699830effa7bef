// The resampling mode's steps on their own, each with a table of cases:
// quantiser, declared lengths, gain, mix weights and the cancellation meter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "Stages.h"
#include "support/ConverterTest.h"
#include "support/FailingSource.h"

namespace vorn::resample {
namespace {

struct QuantiseCase {
    const char* Name;
    float Gain;
    std::vector<float> In;
    std::vector<std::uint8_t> Out;
    std::uint64_t Clipped;
};
void PrintTo(const QuantiseCase& c, std::ostream* out) { *out << c.Name; }

class QuantiserTest : public ::testing::TestWithParam<QuantiseCase> {};

TEST_P(QuantiserTest, MapsToExactBytes) {
    const QuantiseCase& c = GetParam();
    Quantiser quantiser(c.Gain, false);
    std::vector<std::uint8_t> out(c.In.size());
    ASSERT_EQ(quantiser.Map(c.In, out), c.In.size());
    EXPECT_EQ(out, c.Out);
    EXPECT_EQ(quantiser.Clipped(), c.Clipped);
}

constexpr float kStep = 1.0f / 128;
INSTANTIATE_TEST_SUITE_P(
    Mappings, QuantiserTest,
    ::testing::Values(
        // Silence and the resampler's tiny residue are 128, never 127.
        QuantiseCase{"RoundedSilence", 1, {0.0f, -0.0f, -1e-6f, 1e-6f, -0.49f * kStep}, {128, 128, 128, 128, 128}, 0},
        // Half a step and more goes to the next step, symmetrically.
        QuantiseCase{"RoundedNearest", 1, {0.51f * kStep, -0.51f * kStep, 1.49f * kStep, -1.49f * kStep}, {129, 127, 129, 127}, 0},
        // 128 steps per unit: half scale is 64 steps either side.
        QuantiseCase{"RoundedScale", 1, {0.5f, -0.5f, 127 * kStep, -1.0f}, {192, 64, 255, 0}, 0},
        // +1 is one step beyond the top byte: clipped (and counted), as is
        // everything further out.
        QuantiseCase{"RoundedClips", 1, {1.0f, 1.5f, -1.01f, 1e30f}, {255, 255, 0, 255}, 4},
        // 8-bit input arrives as (b - 128) / 128 and keeps its byte.
        QuantiseCase{"RoundedEightBit", 1, {-128 * kStep, -1 * kStep, 0, 1 * kStep, 127 * kStep}, {0, 127, 128, 129, 255}, 0},
        QuantiseCase{"RoundedGain", 0.5f, {0.5f, -1.0f}, {160, 64}, 0},
        // 16-bit input arrives as x / 32768 and goes to the nearest of its
        // 256-wide steps, not toward zero: -129 and 128 (half a step and
        // more) are a step away from the centre, -127 and 127 are not.
        // 32767 is within half a step of the step beyond 255: clipped.
        QuantiseCase{"Int16Nearest", 1,
                     {-32768.0f / 32768, 32767.0f / 32768, -129.0f / 32768, -127.0f / 32768, 127.0f / 32768, 128.0f / 32768, 383.0f / 32768},
                     {0, 255, 127, 128, 128, 129, 129}, 1},
        // Float full scale is 128 steps, not 127: 0.5 is 64 steps up, and
        // a tiny negative is the centre, not a step below it.
        QuantiseCase{"FloatNearest", 1, {0.5f, -0.5f, 0.25f, -1e-10f, -1e-30f, 1.5f, -1.5f}, {192, 64, 160, 128, 128, 255, 0}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(QuantiserFaults, RefusesWhatIsNotFiniteOnceScaled) {
    for (const float sample : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1e38f}) {
        Quantiser quantiser(1e10f, false);
        std::vector<std::uint8_t> out(2);
        const std::vector<float> in{0.0f, sample};
        EXPECT_FALSE(quantiser.Map(in, out)) << sample;
    }
}

struct GainCase {
    const char* Name;
    Options Asked;
    double Peak;
    double Loudness;
    double Factor;
    bool PeakLimited;
    bool MaxLimited;
};
void PrintTo(const GainCase& c, std::ostream* out) { *out << c.Name; }

class GainTest : public ::testing::TestWithParam<GainCase> {};

TEST_P(GainTest, StaysWithinItsLimits) {
    const GainCase& c = GetParam();
    const Gain gain = GainFor(c.Asked, c.Peak, c.Loudness);
    EXPECT_DOUBLE_EQ(gain.Factor, c.Factor);
    EXPECT_EQ(gain.PeakLimited, c.PeakLimited);
    EXPECT_EQ(gain.MaxLimited, c.MaxLimited);
}

Options Peak(double dbfs) {
    Options options;
    options.Leveling = Level::Peak;
    options.PeakDbfs = dbfs;
    return options;
}
Options Loudness(double lufs) {
    Options options;
    options.Leveling = Level::Loudness;
    options.LoudnessLufs = lufs;
    return options;
}

const double kMinus1Db = std::pow(10, -1 / 20.0);
INSTANTIATE_TEST_SUITE_P(
    Levels, GainTest,
    ::testing::Values(
        GainCase{"PeakToMinus1", Peak(-1), 0.5, -HUGE_VAL, kMinus1Db / 0.5, false, false},
        GainCase{"PeakDown", Peak(-20), 0.5, -HUGE_VAL, 0.1 / 0.5, false, false},
        // Silence stays silence; an unmeasurable loudness leaves the level.
        GainCase{"PeakOfSilence", Peak(-1), 0.0, -HUGE_VAL, 1.0, false, false},
        GainCase{"LoudnessUnmeasurable", Loudness(-16), 0.5, -HUGE_VAL, 1.0, false, false},
        GainCase{"LoudnessUp", Loudness(-16), 0.05, -36, 10.0, false, false},
        GainCase{"LoudnessKeepsPeakAtMinus1", Loudness(-3), 0.5, -20, kMinus1Db / 0.5, true, false},
        // A denormal peak asked +879 dB (then infinity, then NaN bytes):
        // 256 times at most.
        GainCase{"DenormalPeak", Peak(-1), 1e-45, -HUGE_VAL, 256.0, false, true},
        GainCase{"QuietPeak", Peak(0), 1.0 / 512, -HUGE_VAL, 256.0, false, true},
        GainCase{"JustWithinTheLimit", Peak(0), 1.0 / 256, -HUGE_VAL, 256.0, false, false},
        GainCase{"LoudnessOfAWhisper", Loudness(-10), 0.001, -80, 256.0, true, true}),
    [](const auto& info) { return std::string(info.param.Name); });

struct MixCase {
    const char* Name;
    std::vector<Speaker> Layout;
    std::size_t Channels;
    std::vector<float> Weights;
    bool Standard;
};
void PrintTo(const MixCase& c, std::ostream* out) { *out << c.Name; }

class MixWeightsTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixWeightsTest, FollowTheLayout) {
    const MixCase& c = GetParam();
    const auto weights = MixWeights(c.Layout, c.Channels);
    ASSERT_EQ(weights.size(), c.Weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) EXPECT_NEAR(weights[i], c.Weights[i], 1e-6) << i;
    EXPECT_EQ(IsStandardDownmix(c.Layout, c.Channels), c.Standard);
}

using S = Speaker;
constexpr float kC = 0.70710678f;
constexpr float kS = 0.35355339f;
INSTANTIATE_TEST_SUITE_P(
    Layouts, MixWeightsTest,
    ::testing::Values(
        MixCase{"Mono", {}, 1, {1}, false},
        MixCase{"PlainStereo", {}, 2, {0.5f, 0.5f}, false},
        MixCase{"LeftRight", {S::Left, S::Right}, 2, {0.5f, 0.5f}, false},
        // L R C LFE Ls Rs: centre -3 dB, surrounds -3 dB into their side, no LFE.
        MixCase{"FivePointOne", {S::Left, S::Right, S::Centre, S::Lfe, S::SurroundLeft, S::SurroundRight}, 6,
                {0.5f, 0.5f, kC, 0, kS, kS}, true},
        MixCase{"SevenPointOne",
                {S::Left, S::Right, S::Centre, S::Lfe, S::SurroundLeft, S::SurroundRight, S::SurroundLeft, S::SurroundRight},
                8, {0.5f, 0.5f, kC, 0, kS, kS, kS, kS}, true},
        MixCase{"ThreeOne", {S::Left, S::Right, S::Centre, S::SurroundCentre}, 4, {0.5f, 0.5f, kC, kC}, true},
        // Without a layout, or with a position the downmix does not place: the mean.
        MixCase{"SixUnknown", {}, 6, {1 / 6.0f, 1 / 6.0f, 1 / 6.0f, 1 / 6.0f, 1 / 6.0f, 1 / 6.0f}, false},
        MixCase{"WithUnknown", {S::Left, S::Right, S::Unknown}, 3, {1 / 3.0f, 1 / 3.0f, 1 / 3.0f}, false},
        MixCase{"OnlyLfe", {S::Lfe, S::Lfe}, 2, {0.5f, 0.5f}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(MixTest, WeighsEveryChannel) {
    const std::vector<float> weights{0.5f, 0.5f, kC, 0, kS, kS};
    const std::vector<float> frames{1, 0, 0, 1, 0, 0, /**/ 0, 0, 1, 1, 0, 0, /**/ 0, 0, 0, 1, 1, -1};
    std::vector<float> mono(3);
    Mix(frames, weights, mono);
    EXPECT_FLOAT_EQ(mono[0], 0.5f);  // left alone
    EXPECT_FLOAT_EQ(mono[1], kC);    // centre alone: -3 dB, where the mean gave -15.6 dB
    EXPECT_FLOAT_EQ(mono[2], 0.0f);  // LFE left out, opposite surrounds cancel
}

struct CancelCase {
    const char* Name;
    std::vector<float> Frames;  // stereo
    std::optional<double> LossDb;
};
void PrintTo(const CancelCase& c, std::ostream* out) { *out << c.Name; }

class CancellationTest : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancellationTest, MeasuresWhatTheMixLoses) {
    const CancelCase& c = GetParam();
    const std::vector<float> weights{0.5f, 0.5f};
    std::vector<float> mono(c.Frames.size() / 2);
    Mix(c.Frames, weights, mono);
    CancellationMeter meter(weights);
    meter.Add(c.Frames, mono);
    const auto loss = meter.LossDb();
    ASSERT_EQ(loss.has_value(), c.LossDb.has_value());
    if (!loss) return;
    if (std::isfinite(*c.LossDb)) {
        EXPECT_NEAR(*loss, *c.LossDb, 0.01);
    } else {
        EXPECT_EQ(*loss, *c.LossDb);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CancellationTest,
    ::testing::Values(CancelCase{"Same", {0.5f, 0.5f, -0.25f, -0.25f}, 0.0},
                      CancelCase{"OneSideOnly", {0.5f, 0, -0.25f, 0}, 0.0},
                      CancelCase{"Opposite", {0.5f, -0.5f, -0.25f, 0.25f}, -HUGE_VAL},
                      // R = -0.8 L: the mix keeps 0.1 of 0.9, -19.1 dB
                      CancelCase{"MostlyOpposite", {0.5f, -0.4f, -0.25f, 0.2f}, 20 * std::log10(0.1 / 0.9)},
                      CancelCase{"Silent", {0, 0, 0, 0}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

struct WriterCase {
    const char* Name;
    std::uint64_t Limit;
    std::vector<std::size_t> Blocks;  // sizes of the blocks written, in order
    std::vector<WavWriter::Result> Results;
    std::size_t Kept;  // samples the finished file holds
};
void PrintTo(const WriterCase& c, std::ostream* out) { *out << c.Name; }

class WavWriterTest : public ::testing::TestWithParam<WriterCase> {};

// The writer counts, keeps to its limit (4 GiB in use; small here) and
// writes the header with the sizes at the end: the file's header always
// describes exactly the bytes after it.
TEST_P(WavWriterTest, CountsKeepsToTheLimitAndWritesTheHeader) {
    const WriterCase& c = GetParam();
    test::TempDir dir;
    ConverterState state{};
    state.OutputFile = OutputStream::OpenForWriting(dir / "out.wav");
    state.OutputReady = true;
    WavWriter writer(state, c.Limit);
    ASSERT_EQ(writer.Begin(), WavWriter::Result::Written);
    std::vector<std::uint8_t> expected;
    std::vector<WavWriter::Result> results;
    std::uint8_t next = 0;
    for (const std::size_t size : c.Blocks) {
        std::vector<std::uint8_t> block(size);
        for (auto& b : block) b = next++;
        results.push_back(writer.Write(block));
        if (results.back() == WavWriter::Result::Written) expected.insert(expected.end(), block.begin(), block.end());
    }
    EXPECT_EQ(results, c.Results);
    ASSERT_EQ(writer.Finish(), WavWriter::Result::Written);
    EXPECT_EQ(writer.Samples(), c.Kept);
    test::Bytes file = test::ExpectedHeader(static_cast<std::uint32_t>(c.Kept));
    file.insert(file.end(), expected.begin(), expected.end());
    EXPECT_EQ(test::ReadFile(dir / "out.wav"), file);
}

using R = WavWriter::Result;
INSTANTIATE_TEST_SUITE_P(
    Limits, WavWriterTest,
    ::testing::Values(WriterCase{"Nothing", kMaxOutputSamples, {}, {}, 0},
                      WriterCase{"Blocks", kMaxOutputSamples, {3, 0, 2}, {R::Written, R::Written, R::Written}, 5},
                      WriterCase{"UpToTheLimit", 5, {3, 2}, {R::Written, R::Written}, 5},
                      // A block that would pass the limit is not written at all.
                      WriterCase{"BeyondTheLimit", 4, {3, 2, 1}, {R::Written, R::TooLong, R::Written}, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

// An output that takes no writes fails at the first bytes that reach it
// (the header waits in the buffer until the first block larger than it),
// at every block after that and at the header's rewrite; nothing counts.
TEST(WavWriterFaults, ReportsAFailedWrite) {
    ConverterState state{};
    state.OutputFile = test::RefusingSink::Open();
    WavWriter writer(state);
    EXPECT_EQ(writer.Begin(), WavWriter::Result::Written);
    const std::vector<std::uint8_t> large(OutputStream::kSpanLimit + 1, 128);
    EXPECT_EQ(writer.Write(large), WavWriter::Result::WriteFailed);
    const std::vector<std::uint8_t> block(1000, 128);
    EXPECT_EQ(writer.Write(block), WavWriter::Result::WriteFailed);
    EXPECT_EQ(writer.Finish(), WavWriter::Result::WriteFailed);
    EXPECT_EQ(writer.Samples(), 0u);
}

// ---- Declared length ----

using test::Bytes;

Bytes Tag(const char* tag) { return Bytes(tag, tag + 4); }
Bytes Le32(std::uint32_t v) { return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)}; }
Bytes Be32(std::uint32_t v) { return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}; }
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::optional<DeclaredData> DeclaredIn(const Bytes& file) {
    return DeclaredDataOf([&](std::uint64_t offset, std::span<std::byte> into) -> std::size_t {
        if (offset >= file.size()) return 0;
        const std::size_t count = std::min<std::size_t>(into.size(), file.size() - static_cast<std::size_t>(offset));
        std::memcpy(into.data(), file.data() + offset, count);
        return count;
    });
}

struct DeclaredCase {
    const char* Name;
    Bytes File;
    std::optional<DeclaredData> Expected;
};
void PrintTo(const DeclaredCase& c, std::ostream* out) { *out << c.Name; }

class DeclaredDataTest : public ::testing::TestWithParam<DeclaredCase> {};

TEST_P(DeclaredDataTest, FindsTheDataChunkThroughTheOthers) {
    const auto found = DeclaredIn(GetParam().File);
    ASSERT_EQ(found.has_value(), GetParam().Expected.has_value());
    if (found) {
        EXPECT_EQ(found->Start, GetParam().Expected->Start);
        EXPECT_EQ(found->Bytes, GetParam().Expected->Bytes);
    }
}

const Bytes kFmt = Join({Tag("fmt "), Le32(16), Bytes(16, 0)});
INSTANTIATE_TEST_SUITE_P(
    Headers, DeclaredDataTest,
    ::testing::Values(
        // Declared 4000 bytes, holding 4: a file cut short.
        DeclaredCase{"Wav", Join({Tag("RIFF"), Le32(0), Tag("WAVE"), kFmt, Tag("data"), Le32(4000), Bytes(4, 0)}), DeclaredData{44, 4000}},
        // A chunk of odd length is padded to an even one before the next.
        DeclaredCase{"WavOddChunkFirst",
                     Join({Tag("RIFF"), Le32(0), Tag("WAVE"), kFmt, Tag("LIST"), Le32(3), Bytes(4, 'x'), Tag("data"), Le32(10)}),
                     DeclaredData{56, 10}},
        // The sound follows SSND's offset and block size, which its size counts.
        DeclaredCase{"Aiff",
                     Join({Tag("FORM"), Be32(0), Tag("AIFF"), Tag("COMM"), Be32(18), Bytes(18, 0), Tag("SSND"), Be32(8 + 4 + 600),
                           Be32(4), Be32(0), Bytes(4, 0)}),
                     DeclaredData{58, 600}},
        // ffmpeg into a pipe: a size too small for SSND's own fields.
        DeclaredCase{"AiffWithoutSize", Join({Tag("FORM"), Be32(0), Tag("AIFC"), Tag("SSND"), Be32(0), Be32(0), Be32(0)}), DeclaredData{28, 0}},
        DeclaredCase{"WavWithoutData", Join({Tag("RIFF"), Le32(0), Tag("WAVE"), kFmt}), std::nullopt},
        DeclaredCase{"NotWavOrAiff", Join({Tag("fLaC"), Bytes(40, 0)}), std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

struct BelievedCase {
    const char* Name;
    std::uint64_t Declared;
    std::uint64_t FileSize;
    std::optional<std::uint64_t> Frames;  // of 4 bytes each, data from byte 44
};
void PrintTo(const BelievedCase& c, std::ostream* out) { *out << c.Name; }

class BelievedFramesTest : public ::testing::TestWithParam<BelievedCase> {};

TEST_P(BelievedFramesTest, LeavesOutTheMarkersOfNoLength) {
    EXPECT_EQ(BelievedFrames({44, GetParam().Declared}, GetParam().FileSize, 4), GetParam().Frames);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BelievedFramesTest,
    ::testing::Values(BelievedCase{"Whole", 4000, 4044, 1000}, BelievedCase{"CutShort", 4000, 1044, 1000},
                      BelievedCase{"PartFrame", 4003, 4047, 1000}, BelievedCase{"Zero", 0, 4044, std::nullopt},
                      BelievedCase{"Unknown", 0xFFFFFFFFu, 4044, std::nullopt},
                      BelievedCase{"SoxIntoAPipe", 0x7FFFF000u, 4044, std::nullopt},
                      BelievedCase{"SoxAiffIntoAPipe", 0x7F000000u, 4044, std::nullopt},
                      // From 2 GiB on a length stands only where the file holds it.
                      BelievedCase{"HugeNotHeld", 0x90000000u, 4044, std::nullopt},
                      BelievedCase{"HugeHeld", 0x90000000u, 0x90000000u + 44, 0x24000000u}),
    [](const auto& info) { return std::string(info.param.Name); });

// An Ogg page: capture pattern, version, type, granule, serial, sequence,
// checksum, segment table and body.
Bytes OggPage(std::int64_t granule, std::size_t body) {
    Bytes page = Join({Tag("OggS"), {0, 0}, Le32(static_cast<std::uint32_t>(granule)),
                       Le32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(granule) >> 32)), Le32(1), Le32(0), Le32(0),
                       {1, static_cast<std::uint8_t>(body)}});
    page.resize(page.size() + body, 'p');
    return page;
}

TEST(OggLength, TakesTheLastCompletePageThatEndsAPacket) {
    const auto last = [](const Bytes& tail) { return LastGranule(std::as_bytes(std::span(tail))); };
    EXPECT_EQ(last(Join({OggPage(960, 40), OggPage(1920, 40)})), 1920);
    // A page cut short, one that ends no packet (-1), and junk after the end do not count.
    Bytes cut = Join({OggPage(960, 40), OggPage(1920, 40)});
    cut.resize(cut.size() - 1);
    EXPECT_EQ(last(cut), 960);
    EXPECT_EQ(last(Join({OggPage(960, 40), OggPage(-1, 40), Bytes(30, 0)})), 960);
    EXPECT_EQ(last(Bytes(100, 0)), std::nullopt);

    Bytes head = Join({OggPage(0, 19)});
    const Bytes opusHead = Join({Bytes{'O', 'p', 'u', 's', 'H', 'e', 'a', 'd', 1, 2, 0x38, 0x01}, Bytes(7, 0)});
    std::copy(opusHead.begin(), opusHead.end(), head.end() - 19);
    EXPECT_EQ(OpusPreSkip(std::as_bytes(std::span(head))), 312);
    const Bytes noOpus = OggPage(0, 19);
    EXPECT_EQ(OpusPreSkip(std::as_bytes(std::span(noOpus))), std::nullopt);
}

}  // namespace
}  // namespace vorn::resample
