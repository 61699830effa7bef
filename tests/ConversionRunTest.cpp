#include <filesystem>
#include <limits>

#include "support/ConverterTest.h"
#include "support/FailingStream.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class ConversionRunTest : public ConverterTest {};

WavLayout Layout(std::uint16_t bits, std::uint16_t channels, Bytes samples) {
    WavLayout layout;
    layout.BitsPerSample = bits;
    layout.Channels = channels;
    layout.Samples = std::move(samples);
    return layout;
}

TEST_F(ConversionRunTest, RefusesWithoutBothSelections) {
    Convert(state, host);
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{"Input file not open.", "Input WAV file error"}}));

    host = ScriptedHost{};
    Inspect(MakeWav(WavLayout{}));
    Convert(state, host);
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{"Output file not open.", "Output WAV file error"}}));
    EXPECT_TRUE(state.InputReady);  // a refused run changes nothing
    EXPECT_TRUE(state.InputFile.IsOpen());
}

TEST_F(ConversionRunTest, ConvertsMonoInBlocksOf1024Bytes) {
    // Two full blocks and 952 bytes: 512 + 512 + 476 samples.
    const Bytes output = ConvertBytes(MakeWav(Layout(16, 1, Ramp16(1500))));
    EXPECT_EQ(output, Concat(ExpectedHeader(1500), MapRamp16(1500)));
    // After inspection's 0, the bar shows each block's offset in the input file.
    EXPECT_EQ(host.Positions, (std::vector<std::int32_t>{0, 44, 1068, 2092}));
    EXPECT_TRUE(host.Notices.empty());
    ExpectSpent(state);
}

TEST_F(ConversionRunTest, KeepsTheFirstChannelOfStereo) {
    const Bytes output = ConvertBytes(MakeWav(Layout(16, 2, Ramp16(3000))));
    EXPECT_EQ(output, Concat(ExpectedHeader(1500), MapRamp16(3000, 2)));
}

TEST_F(ConversionRunTest, ConvertsFloatStereoFromEveryEighthByte) {
    std::vector<float> samples;
    Bytes expected;
    for (int i = 0; i < 128; ++i) {  // one block of 1024 bytes
        const float first = static_cast<float>(i - 64) / 64.0f;
        samples.push_back(first);
        samples.push_back(std::numeric_limits<float>::quiet_NaN());  // never looked at
        // (i - 64) / 64 * 127 + 128 is exact in double: truncate it.
        expected.push_back(static_cast<std::uint8_t>(static_cast<int>(first * 127.0 + 128.0)));
    }
    const Bytes output = ConvertBytes(MakeWav(Layout(32, 2, FloatSamples(samples))));
    EXPECT_EQ(output, Concat(ExpectedHeader(128), expected));
    EXPECT_TRUE(host.Notices.size() == 1 && host.Notices[0].Caption == "Input WAV file");  // the stereo notice only
}

TEST_F(ConversionRunTest, CopiesEightBitStereo) {
    const Bytes output = ConvertBytes(MakeWav(Layout(8, 2, {0x00, 0x11, 0x7F, 0x22, 0xFF, 0x33, 0x40})));
    EXPECT_EQ(output, Concat(ExpectedHeader(3), {0x00, 0x7F, 0xFF}));
}

TEST_F(ConversionRunTest, SmallLengths) {
    struct Case {
        const char* Name;
        std::uint32_t Length;
        std::uint32_t Samples;
    };
    for (const Case& c : {Case{"empty data", 0, 0}, Case{"odd length drops the half sample", 101, 50}}) {
        SCOPED_TRACE(c.Name);
        host = ScriptedHost{};
        WavLayout layout = Layout(16, 1, Ramp16(60));
        layout.Samples.resize(c.Length);
        const Bytes output = ConvertBytes(MakeWav(layout));
        EXPECT_EQ(output, Concat(ExpectedHeader(c.Samples), MapRamp16(c.Samples)));
        ExpectSpent(state);
    }
}

TEST_F(ConversionRunTest, SamplesTheFileDoesNotHoldBecomeSilence) {
    // Declared 4000 bytes, 1000 present: full-scale samples, then silence, in
    // every format (zero-filled 8-bit input would give 0, not silence).
    struct Case {
        std::uint16_t Bits;
        std::uint16_t Channels;
        std::uint8_t Fill;
        std::uint8_t Mapped;  // 0x3F3F3F3F is 0.7470588f: 222.87 truncates to 222
    };
    for (const Case& c : {Case{16, 1, 0x7F, 255}, Case{16, 2, 0x7F, 255}, Case{8, 2, 0xFF, 255}, Case{32, 1, 0x3F, 222}}) {
        SCOPED_TRACE(testing::Message() << c.Bits << " bits, " << c.Channels << " channels");
        host = ScriptedHost{};
        WavLayout layout = Layout(c.Bits, c.Channels, Bytes(1000, c.Fill));
        layout.DeclaredDataLength = 4000;
        layout.MinimumFileSize = 0;
        Bytes file = MakeWav(layout);
        file.resize(1024, c.Fill);  // the 1024-byte minimum, all of it sample data
        const std::uint32_t frame = (c.Bits / 8u) * c.Channels;
        const std::uint32_t held = (1024 - 44) / frame;
        Inspect(file);
        SelectOutputTo(OutputPath());
        const Outcome run = Convert(state, host);
        const Bytes output = ReadFile(OutputPath());
        ASSERT_EQ(output.size(), 44 + 4000 / frame);
        // The command line warns with this count.
        EXPECT_EQ(run.MadeUpSamples, 4000 / frame - held);
        const auto samples = output.begin() + 44;
        EXPECT_EQ(Bytes(samples, samples + static_cast<std::ptrdiff_t>(held)), Bytes(held, c.Mapped));
        EXPECT_EQ(Bytes(samples + static_cast<std::ptrdiff_t>(held), output.end()), Bytes(4000 / frame - held, 128));
    }
}

TEST_F(ConversionRunTest, AnInputThatShrinksAfterSelectionStillGivesTheFullLength) {
    Inspect(MakeWav(Layout(16, 1, Ramp16(2000))));
    SelectOutputTo(OutputPath());
    fs::resize_file(dir / "input.wav", 44 + 1024);  // the first block survives
    Convert(state, host);
    Bytes expected = MapRamp16(512);
    expected.resize(2000, 128);
    EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(2000), expected));
    ExpectSpent(state);
}

TEST_F(ConversionRunTest, AFloatItCannotMapStopsTheRunAndSpendsBoth) {
    std::vector<float> samples(600, 0.5f);  // blocks of 256 samples
    samples[300] = std::numeric_limits<float>::quiet_NaN();
    Inspect(MakeWav(Layout(32, 1, FloatSamples(samples))));
    SelectOutputTo(OutputPath());
    try {
        Convert(state, host);
        FAIL() << "the run went on past a NaN";
    } catch (const ConversionError& error) {
        EXPECT_STREQ(error.what(), "Invalid floating point operation");
    }
    ExpectSpent(state);
    // The header and the whole block before the failing one.
    EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(600), Bytes(256, 191)));

    Convert(state, host);
    EXPECT_EQ(host.Notices.back(), (Notice{"Input file not open.", "Input WAV file error"}));
}

// A read error is not the end of the file: the run stops with the notice,
// spends both selections like a write error, and makes up no silence.
TEST_F(ConversionRunTest, AReadErrorEndsTheRunWithTheNotice) {
#ifndef VORN_HAVE_FAILING_STREAM
    GTEST_SKIP() << "no stream that fails on demand on this platform";
#else
    const Bytes file = MakeWav(Layout(16, 1, Ramp16(3000)));
    // Failing inside the second block, and at the very first sample byte.
    for (const std::uint64_t failFrom : {std::uint64_t{44 + 1024 + 100}, std::uint64_t{44}}) {
        SCOPED_TRACE(failFrom);
        host = ScriptedHost{};
        Inspect(file);
        SelectOutputTo(OutputPath());
        state.InputFile = FailingStream::Open(file, failFrom);
        const Outcome run = Convert(state, host);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{"File read error", "Input WAV file error"}}));
        ASSERT_TRUE(run.Error.has_value());
        EXPECT_EQ(*run.Error, notices::kInputReadError);
        EXPECT_EQ(run.SystemError, EIO);
        ExpectSpent(state);
        // The header and the whole blocks read before the error.
        EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(3000), MapRamp16(failFrom > 44 ? 512 : 0)));
    }
#endif
}

TEST_F(ConversionRunTest, AFailedWriteIsReported) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Enough samples to overflow the stream's buffer, and a short run that
    // only fails at the final flush.
    for (const std::size_t count : {std::size_t{400000}, std::size_t{10}}) {
        SCOPED_TRACE(count);
        host = ScriptedHost{};
        Inspect(MakeWav(Layout(16, 1, Ramp16(count))));
        SelectOutputTo("/dev/full");
        ASSERT_TRUE(state.OutputReady);
        Convert(state, host);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{"File write error", "Output WAV file error"}}));
        ExpectSpent(state);
    }
}

}  // namespace
}  // namespace vorn::test
