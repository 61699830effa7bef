#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include "LibraryShim.h"
#include "SampleMapping.h"
#include "kernels/BlockKernels.h"
#include "support/WavFixture.h"

namespace vorn {
namespace kernels {
// A kernel's name in test listings and failures, not its bytes.
void PrintTo(Kernel kernel, std::ostream* out) { *out << KernelName(kernel); }
}  // namespace kernels

namespace {

using test::Bytes;

struct Int16Case {
    std::int16_t Sample;
    std::uint8_t Expected;
};

// Division truncates toward zero: it is not an arithmetic shift.
constexpr Int16Case kInt16Cases[] = {
    {-32768, 0}, {-256, 127}, {-255, 128}, {-1, 128}, {0, 128},
    {1, 128},    {255, 128},  {256, 129},  {-257, 127}, {32767, 255},
};

TEST(Int16Mapping, TruncatesTowardZero) {
    for (const auto& c : kInt16Cases) {
        EXPECT_EQ(MapInt16Sample(c.Sample), c.Expected) << "sample " << c.Sample;
    }
}

float FromBits(std::uint32_t bits) { return BitCast<float>(bits); }

struct FloatCase {
    const char* Name;
    float Sample;
    std::optional<std::uint8_t> Expected;  // nothing: the floating-point error
};

const FloatCase kFloatCases[] = {
    {"one", 1.0f, 255},
    {"half", 0.5f, 191},
    {"minus one", -1.0f, 1},
    {"positive zero", 0.0f, 128},
    {"negative zero", -0.0f, 128},
    {"0.3 truncates 166.1", 0.3f, 166},
    {"-0.3 truncates 89.9", -0.3f, 89},
    // No clamping: beyond the range the byte wraps.
    {"1.5 wraps from 318", 1.5f, 62},
    {"-1.5 wraps from -62", -1.5f, 194},
    {"2.0 wraps from 382", 2.0f, 126},
    {"-3.0 wraps from -253", -3.0f, 3},
    {"just below -1 truncates to 0", -1.0078125f, 0},
    {"integer float, low byte of 127 * 8388609 + 128", 8388609.0f, 255},
    {"integer float, negative", -8388609.0f, 1},
    {"ten million", 1e7f, 0},
    // Negative samples this close to zero round up to exactly 128 in the
    // 64-bit significand; the boundary is 2^-58 / 127.
    {"negative, last float that rounds to 128", -FromBits(0x1f010204), 128},
    {"negative, first float that stays below 128", -FromBits(0x1f010205), 127},
    {"-2.73e-20", -2.73e-20f, 128},
    {"-2.74e-20", -2.74e-20f, 127},
    // Double precision would round these to 128 as well.
    {"-1e-17", -1e-17f, 127},
    {"-1e-3", -1e-3f, 127},
    {"smallest subnormal", FromBits(0x00000001), 128},
    {"smallest negative subnormal", FromBits(0x80000001), 128},
    // Above ~9e15 double precision loses the +128 and gives 0.
    {"9e15", 9e15f, 128},
    {"1e16", 1e16f, 128},
    {"-1e16", -1e16f, 128},
    {"5e16", 5e16f, 128},
    // The sum leaves the signed 64-bit range from ~7.26e16 on.
    {"last float inside the 64-bit range", FromBits(1535181316), 128},
    {"first float outside the 64-bit range", FromBits(1535181317), std::nullopt},
    {"last negative float inside the range", -FromBits(1535181316), 128},
    {"first negative float outside the range", -FromBits(1535181317), std::nullopt},
    {"1e20", 1e20f, std::nullopt},
    {"largest float", std::numeric_limits<float>::max(), std::nullopt},
    {"positive infinity", std::numeric_limits<float>::infinity(), std::nullopt},
    {"negative infinity", -std::numeric_limits<float>::infinity(), std::nullopt},
    {"quiet NaN", std::numeric_limits<float>::quiet_NaN(), std::nullopt},
    {"negative NaN", FromBits(0xffc00001), std::nullopt},
};

TEST(FloatMapping, MatchesOneRoundingToA64BitSignificand) {
    for (const auto& c : kFloatCases) {
        const auto mapped = MapFloatSample(c.Sample);
        if (c.Expected) {
            ASSERT_TRUE(mapped.has_value()) << c.Name;
            EXPECT_EQ(*mapped, *c.Expected) << c.Name;
        } else {
            EXPECT_FALSE(mapped.has_value()) << c.Name << " gave " << int(mapped.value_or(0));
        }
    }
}

// Each format keeps only the first sample of each whole frame.
struct BlockCase {
    const char* Name;
    std::uint16_t Bits;
    std::uint16_t Channels;
    Bytes Input;
    Bytes Expected;
};

const BlockCase kBlockCases[] = {
    {"16-bit mono", 16, 1, test::Int16Samples({-32768, 0, 256, 32767}), {0, 128, 129, 255}},
    {"16-bit stereo ignores the second channel", 16, 2, test::Int16Samples({-256, 32767, 256, -32768}), {127, 129}},
    {"32-bit mono", 32, 1, test::FloatSamples({1.0f, -1.0f, 0.5f}), {255, 1, 191}},
    {"32-bit stereo ignores a NaN in the second channel", 32, 2,
     test::FloatSamples({0.5f, std::numeric_limits<float>::quiet_NaN(), -1.0f, 1e30f}), {191, 1}},
    {"8-bit stereo copies the first byte", 8, 2, {0x00, 0xFF, 0x80, 0x01, 0xFE, 0x02}, {0x00, 0x80, 0xFE}},
    {"a partial frame at the end is dropped", 16, 2, {0x00, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x00}, {129}},
    {"a half 16-bit sample is dropped", 16, 1, {0x00, 0x02, 0xFF}, {130}},
};

// The block conversions run on every kernel the build holds and the CPU can
// run, not only the one the run picks: each must give the same bytes.
class ConvertBlockOnEveryKernel : public testing::TestWithParam<kernels::Kernel> {
protected:
    void SetUp() override { kernels::UseKernel(GetParam()); }
    void TearDown() override { kernels::UseKernel(kernels::AvailableKernels().front()); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, ConvertBlockOnEveryKernel,
                         testing::ValuesIn(kernels::AvailableKernels().begin(), kernels::AvailableKernels().end()),
                         [](const testing::TestParamInfo<kernels::Kernel>& info) {
                             return std::string(kernels::KernelName(info.param));
                         });

TEST_P(ConvertBlockOnEveryKernel, TakesTheFirstChannelOfEachWholeFrame) {
    for (const auto& c : kBlockCases) {
        const auto format = BlockFormatFor(c.Bits, c.Channels);
        ASSERT_TRUE(format) << c.Name;
        Bytes output(c.Input.size(), 0xAA);
        const auto written = ConvertBlock(*format, c.Input, output);
        ASSERT_TRUE(written) << c.Name;
        output.resize(*written);
        EXPECT_EQ(output, c.Expected) << c.Name;
    }
}

// Whole 1024-byte blocks go through the wide kernels 16 frames at a time;
// every 16-bit sample, in mono and stereo blocks, must come out as the
// one-sample mapping gives it.
TEST_P(ConvertBlockOnEveryKernel, MapsEvery16BitSampleInWholeBlocks) {
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        SCOPED_TRACE(channels);
        const auto format = BlockFormatFor(16, channels);
        for (int first = -32768; first < 32768; first += 512 / channels) {
            std::vector<std::int16_t> samples;
            Bytes expected;
            for (int i = 0; i < 512 / channels; ++i) {
                const auto sample = static_cast<std::int16_t>(first + i);
                samples.push_back(sample);
                if (channels == 2) samples.push_back(static_cast<std::int16_t>(-sample - 1));  // never looked at
                expected.push_back(MapInt16Sample(sample));
            }
            const Bytes input = test::Int16Samples(samples);
            Bytes output(1024);
            const auto written = ConvertBlock(*format, input, output);
            ASSERT_EQ(written, expected.size());
            output.resize(*written);
            ASSERT_EQ(output, expected) << "block from " << first;
        }
    }
}

// A float that is not plain audio, among plain ones in a 16-frame group,
// must send the block the exact way: 1e10f overflows a 32-bit conversion,
// -1e-18f rounds to 128 in double precision but to 127 exactly, subnormals
// lie below every fast path.
TEST_P(ConvertBlockOnEveryKernel, OddFloatsAmongPlainOnesAreMappedExactly) {
    struct Odd {
        float Sample;
        std::uint8_t Expected;
    };
    const Odd odds[] = {{1e10f, 128}, {-1e10f, 128}, {-1e-18f, 127}, {1e-40f, 128}, {-1e-40f, 128}, {2e9f, 128}};
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        const std::size_t frames = 256 / channels;
        for (const Odd& odd : odds) {
            for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{15}, std::size_t{16}, frames - 3}) {
                SCOPED_TRACE(testing::Message() << channels << " channels, " << odd.Sample << " at frame " << at);
                std::vector<float> samples;
                for (std::size_t i = 0; i < frames; ++i) {
                    // Distinct plain values over the whole range.
                    const float plain = (static_cast<float>(i) - 64.0f) / 64.5f;
                    samples.push_back(i == at ? odd.Sample : plain);
                    if (channels == 2) samples.push_back(std::numeric_limits<float>::quiet_NaN());
                }
                Bytes output(1024);
                const auto written = ConvertBlock(*BlockFormatFor(32, channels), test::FloatSamples(samples), output);
                ASSERT_EQ(written, frames);
                for (std::size_t i = 0; i < frames; ++i) {
                    const std::uint8_t expected = i == at ? odd.Expected : *MapFloatSample(samples[i * channels]);
                    ASSERT_EQ(output[i], expected) << "frame " << i;
                }
            }
        }
    }
}

// Floats beyond full scale are counted the same on every path: the wide
// kernel, the exact path a block falls back to, and the frames after the
// last whole group; only the first channel counts.
TEST_P(ConvertBlockOnEveryKernel, CountsFloatsBeyondFullScaleOnEveryPath) {
    struct Case {
        const char* What;
        std::size_t Frames;
        bool Exact;  // a tiny negative sends the block the exact way
    };
    const Case cases[] = {{"whole groups", 256, false}, {"the exact way", 256, true}, {"a tail of 13", 13 + 48, false}};
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << c.What);
            std::vector<float> samples;
            std::size_t expected = 0;
            for (std::size_t i = 0; i < c.Frames / channels; ++i) {
                // Every fifth beyond full scale, either sign; exactly +-1 is not.
                float sample = i % 5 == 0 ? (i % 2 == 0 ? 1.25f : -1.0001f) : (i % 7 == 0 ? -1.0f : 0.5f);
                if (c.Exact && i == 3) sample = -1e-18f;
                expected += std::fabs(sample) > 1.0f;
                samples.push_back(sample);
                if (channels == 2) samples.push_back(3.0f);  // never looked at
            }
            Bytes output(1024);
            std::size_t beyond = 0;
            ASSERT_TRUE(ConvertBlock(*BlockFormatFor(32, channels), test::FloatSamples(samples), output, &beyond));
            EXPECT_GT(expected, 0u);
            EXPECT_EQ(beyond, expected);
        }
    }
}

// The floats in their numeric order, as unsigned integers: negative ones
// (sign bit set) reversed below the positive ones.
std::uint32_t OrderOf(float f) {
    const auto bits = BitCast<std::uint32_t>(f);
    return bits & 0x80000000u ? ~bits : bits | 0x80000000u;
}
float FloatAt(std::uint32_t order) { return FromBits(order & 0x80000000u ? order & 0x7FFFFFFFu : ~order); }

// The largest float whose f * 127 + 128 in double lies below `step`. The sum
// grows with f, so bisecting the floats in their order finds it in 32 steps;
// stepping down float by float from (step - 128) / 127 takes 612 million
// near step 128, where double precision rounds every tiny negative sum up.
float LargestFloatBelowStep(int step) {
    const auto below = [step](std::uint32_t order) {
        return static_cast<double>(FloatAt(order)) * 127.0 + 128.0 < step;
    };
    std::uint32_t low = OrderOf(-2.0f);  // far below every step from 2 on
    std::uint32_t high = OrderOf(std::nextafter(static_cast<float>((step - 128) / 127.0), 2.0f));
    if (below(high)) return FloatAt(high);
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        (below(middle) ? low : high) = middle;
    }
    return FloatAt(low);
}

// The floats whose f * 127 + 128 lies just below a step, where rounding to
// nearest would carry the sum onto the step, mapped in groups that switch
// between sound within full scale and groups holding one sample beyond it
// (wrapped): every frame as the one-sample mapping gives it.
TEST_P(ConvertBlockOnEveryKernel, MapsFloatsJustBelowAStepAmongGroupsBeyondFullScale) {
    std::vector<float> below;
    for (int step = 2; step <= 255; ++step) below.push_back(LargestFloatBelowStep(step));
    for (const std::uint16_t channels : {std::uint16_t{1}, std::uint16_t{2}}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        const std::size_t frames = 256 / channels;
        for (std::size_t first = 0; first < below.size(); first += frames) {
            std::vector<float> samples;
            for (std::size_t i = 0; i < frames; ++i) {
                // One sample beyond full scale in every third group of 16.
                const float sample = i % 48 == 20 ? 1.5f : below[(first + i) % below.size()];
                samples.push_back(sample);
                if (channels == 2) samples.push_back(0.0f);  // never looked at
            }
            Bytes output(1024);
            ASSERT_EQ(ConvertBlock(*BlockFormatFor(32, channels), test::FloatSamples(samples), output), frames);
            for (std::size_t i = 0; i < frames; ++i) {
                ASSERT_EQ(output[i], *MapFloatSample(samples[i * channels])) << "frame " << i << ": " << samples[i * channels];
            }
        }
    }
}

TEST_P(ConvertBlockOnEveryKernel, StopsOnAFloatItCannotMap) {
    const Bytes input = test::FloatSamples({0.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f});
    Bytes output(input.size());
    EXPECT_FALSE(ConvertBlock(*BlockFormatFor(32, 1), input, output));
}

TEST(ConvertBlock, HasNoConversionForOtherFormats) {
    for (const auto& [bits, channels] : {std::pair{8, 0}, {16, 0}, {16, 3}, {24, 1}, {32, 6}}) {
        EXPECT_FALSE(BlockFormatFor(static_cast<std::uint16_t>(bits), static_cast<std::uint16_t>(channels)))
            << bits << " bits, " << channels << " channels";
    }
}

}  // namespace
}  // namespace vorn
