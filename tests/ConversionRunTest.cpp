#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>

#include "support/ConverterTest.h"
#include "support/FailingSource.h"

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
    // A good output of an earlier run has the name.
    const Bytes earlier = Concat(ExpectedHeader(2), {1, 2});
    dir.Write("output.wav", earlier);
    SelectOutputTo(OutputPath());
    const Outcome run = Convert(state, host);
    ASSERT_TRUE(run.Error.has_value());
    EXPECT_EQ(*run.Error, notices::kInvalidFloat);
    // Shown as an error escaping the command would be: the application
    // title as the caption.
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{"Invalid floating point operation", "VORN WAV file converter"}}));
    EXPECT_EQ(host.Log.back(), "Output file not written.");
    ExpectSpent(state);
    // The earlier file is as it was, and nothing is left beside it.
    EXPECT_EQ(ReadFile(OutputPath()), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);

    Convert(state, host);
    EXPECT_EQ(host.Notices.back(), (Notice{"Input file not open.", "Input WAV file error"}));
}

// Floats beyond full scale wrap around (the mapping's defined result), but
// the run counts them, and the window says so after the run.
TEST_F(ConversionRunTest, FloatsBeyondFullScaleAreCounted) {
    const std::vector<float> samples{1.3f, -1.5f, 1.0f, -1.0f, 0.5f, 2.0f, -0.0f};
    Inspect(MakeWav(Layout(32, 1, FloatSamples(samples))));
    SelectOutputTo(OutputPath());
    const Outcome run = Convert(state, host);
    EXPECT_EQ(run.WrappedSamples, 3u);  // 1.3, -1.5, 2.0; full scale itself is no wrap
    EXPECT_EQ(run.SamplesWritten, 7u);
    // 1.3 gives 293.1 -> 37, -1.5 gives -62.5 -> 194, 2.0 gives 382 -> 126.
    EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(7), {37, 194, 255, 1, 191, 126, 128}));
    LogFinishedRun(run, host);
    EXPECT_EQ(std::vector<std::string>(host.Log.end() - 2, host.Log.end()),
              (std::vector<std::string>{"Warning: 3 samples beyond full scale wrapped around.",
                                        "Output file written: 7 samples."}));

    // Integer input cannot wrap: no warning line, only the count written.
    host = ScriptedHost{};
    Inspect(MakeWav(Layout(16, 1, Int16Samples({-32768, 32767}))));
    SelectOutputTo(OutputPath());
    LogFinishedRun(Convert(state, host), host);
    EXPECT_EQ(host.Log.back(), "Output file written: 2 samples.");
    EXPECT_EQ(std::count_if(host.Log.begin(), host.Log.end(), [](const std::string& line) { return line.starts_with("Warning"); }), 0);
}

// The output is staged from its selection on: choosing a file never empties
// it, and only a run that ends complete replaces it.
TEST_F(ConversionRunTest, SelectingAnOutputLeavesTheFileAsItIsUntilARunEnds) {
    const Bytes earlier = Bytes(500, 0x5A);
    const auto chosen = dir.Write("chosen.wav", earlier);
    Inspect(MakeWav(Layout(16, 1, Int16Samples({256}))));
    SelectOutputTo(chosen);
    ASSERT_TRUE(state.OutputReady);
    EXPECT_EQ(ReadFile(chosen), earlier);
    // Choosing another file removes what the first choice staged.
    SelectOutputTo(OutputPath());
    EXPECT_EQ(ReadFile(chosen), earlier);
    EXPECT_FALSE(fs::exists(OutputPath()));
    const auto count = [&] { return std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()); };
    EXPECT_EQ(count(), 3);  // the input, the chosen file and one staged file
    // So does the end of the program (the state going with the window).
    state = ConverterState{};
    EXPECT_EQ(count(), 2);

    Inspect(MakeWav(Layout(16, 1, Int16Samples({256}))));
    SelectOutputTo(chosen);
    Convert(state, host);
    EXPECT_EQ(ReadFile(chosen), Concat(ExpectedHeader(1), {129}));
    EXPECT_EQ(count(), 2);
}

// An output chosen first stays as it is until the run, so the recording can
// be chosen as the input afterwards: the run must refuse rather than replace
// it, and change nothing, as a run without both selections does.
TEST_F(ConversionRunTest, RefusesToReplaceTheInputChosenAfterTheOutput) {
    const Bytes recording = MakeWav(Layout(16, 1, Int16Samples({256})));
    const auto path = dir.Write("recording.wav", recording);
    SelectOutputTo(path);
    InspectPath(path);
    const Outcome run = Convert(state, host);
    ASSERT_TRUE(run.Error.has_value());
    EXPECT_EQ(*run.Error, notices::kSameAsInput);
    EXPECT_EQ(host.Notices.back(), (Notice{"Output file must differ from the input file.", "Output WAV file error"}));
    EXPECT_EQ(ReadFile(path), recording);
    EXPECT_TRUE(state.InputReady);
    EXPECT_TRUE(state.OutputReady);
    // Another output, and the run goes through.
    SelectOutputTo(OutputPath());
    EXPECT_TRUE(Convert(state, host).Succeeded());
    EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(1), {129}));
}

// A name that was free when it was chosen is never taken from a file that
// appears there meanwhile: the run is refused at its end, and the newcomer
// stays.
TEST_F(ConversionRunTest, AFileThatAppearsUnderTheChosenNameIsNeverReplaced) {
    Inspect(MakeWav(Layout(16, 1, Int16Samples({256}))));
    SelectOutputTo(OutputPath());
    const Bytes newcomer(77, 7);
    dir.Write("output.wav", newcomer);
    const Outcome run = Convert(state, host);
    ASSERT_TRUE(run.Error.has_value());
    EXPECT_EQ(*run.Error, notices::kOutputWriteError);
    EXPECT_EQ(run.SystemError, EEXIST);
    EXPECT_EQ(host.Log.back(), "Output file not written.");
    EXPECT_EQ(ReadFile(OutputPath()), newcomer);
    ExpectSpent(state);
}

// A read error is not the end of the file: the run stops with the notice,
// spends both selections like a write error, and makes up no silence.
TEST_F(ConversionRunTest, AReadErrorEndsTheRunWithTheNotice) {
    const Bytes file = MakeWav(Layout(16, 1, Ramp16(3000)));
    // Failing inside the second block, and at the very first sample byte.
    for (const std::uint64_t failFrom : {std::uint64_t{44 + 1024 + 100}, std::uint64_t{44}}) {
        SCOPED_TRACE(failFrom);
        host = ScriptedHost{};
        Inspect(file);
        SelectOutputTo(OutputPath());
        state.InputFile = FailingSource::Open(file, failFrom);
        const Outcome run = Convert(state, host);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{"File read error", "Input WAV file error"}}));
        ASSERT_TRUE(run.Error.has_value());
        EXPECT_EQ(*run.Error, notices::kInputReadError);
        EXPECT_EQ(run.SystemError, EIO);
        ExpectSpent(state);
        EXPECT_EQ(host.Log.back(), "Output file not written.");
        // Nothing of the cut-short output is left.
        EXPECT_FALSE(fs::exists(OutputPath()));
    }
}

// Through sources and sinks other than files (memory, a source that
// fails), a run gives the same bytes; one cut short has handed on the whole
// blocks before the one that stopped it, and nothing of that block.
TEST_F(ConversionRunTest, MemoryAndFailingSourcesGiveTheSameBytes) {
    std::vector<float> withNaN(1000, 0.5f);  // 256 samples a block
    withNaN[600] = std::numeric_limits<float>::quiet_NaN();
    const Bytes ramp = MakeWav(Layout(16, 1, Ramp16(3000)));
    const Bytes big = MakeWav(Layout(16, 1, Ramp16(40000)));
    struct Case {
        const char* Name;
        Bytes File;
        std::uint64_t FailFrom;  // where reads fail; beyond the file: never
        std::optional<vorn::Notice> Error;
        std::uint32_t Samples;  // the header's
        Bytes Expected;         // after the header
    };
    const Case cases[] = {
        {"complete", ramp, ~std::uint64_t{0}, std::nullopt, 3000, MapRamp16(3000)},
        {"read error in the third block", ramp, 44 + 2048 + 10, notices::kInputReadError, 3000,
         [] { Bytes b = MapRamp16(3000); b.resize(1024); return b; }()},
        // Where the second read of the run begins, and where the file is
        // larger than one read.
        {"read error at 64 KiB", big, 44 + 65536, notices::kInputReadError, 40000,
         [] { Bytes b = MapRamp16(40000); b.resize(32768); return b; }()},
        {"complete, larger than one read", big, ~std::uint64_t{0}, std::nullopt, 40000, MapRamp16(40000)},
        {"float error in the third block", MakeWav(Layout(32, 1, FloatSamples(withNaN))), ~std::uint64_t{0},
         notices::kInvalidFloat, 1000, Bytes(512, 191)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        host = ScriptedHost{};
        state = ConverterState{};
        ASSERT_TRUE(InspectInput(state, FailingSource::Open(c.File, c.FailFrom), host).Succeeded());
        auto written = std::make_shared<std::vector<std::byte>>();
        ASSERT_TRUE(OpenOutput(state, OutputStream::Writing(std::make_unique<MemorySink>(written)), host).Succeeded());
        const Outcome run = Convert(state, host);
        EXPECT_EQ(run.Error, c.Error);
        ExpectSpent(state);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(written->data());
        EXPECT_EQ(Bytes(bytes, bytes + written->size()), Concat(ExpectedHeader(c.Samples), c.Expected));
    }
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
