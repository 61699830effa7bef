// The command-line converter, run as a separate program.
#include <cstring>
#include <limits>

#include "support/CliRunner.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class CliTest : public ::testing::Test {
protected:
    CliResult Run(const std::string& arguments) { return RunCli(dir.Path(), arguments); }

    // True when `tool` can be run; the README's test command installs it.
    static bool Have(const std::string& tool) {
        return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    TempDir dir;
};

const std::string kMonoLog =
    "Chunk size: 16\nCompression code: 1\nNumber of channels: 1\nSample rate: 16000\nBlock align: 2\n"
    "Bits per sample: 16\nData field found.\nData start: 44\nData len: 4\nInput file opened successfully.\n"
    "Output file opened successfully.\n";

TEST_F(CliTest, ConvertsOneFileAndPrintsTheLog) {
    const auto input = dir.Write("in.wav", MonoWav(Int16Samples({-32768, 32767})));
    const CliResult result = Run(Quote(input) + " " + Quote(dir / "out.wav"));
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, kMonoLog);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ReadFile(dir / "out.wav"), Concat(ExpectedHeader(2), {0, 255}));

    const CliResult quiet = Run("-q " + Quote(input) + " " + Quote(dir / "out2.wav"));
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Out, "");
    EXPECT_TRUE(fs::exists(dir / "out2.wav"));
}

TEST_F(CliTest, NoticesGoToStandardError) {
    WavLayout stereo;
    stereo.Channels = 2;
    const auto stereoInput = dir.Write("stereo.wav", MakeWav(stereo));
    CliResult result = Run(Quote(stereoInput) + " " + Quote(dir / "stereo-out.wav"));
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "Input WAV file: Input WAV file is stereo, we will use only one channel to generate output file.\n");

    // A refused input: the output is not even created.
    const auto bad = dir.Write("bad.wav", Bytes(2000, 'x'));
    result = Run(Quote(bad) + " " + Quote(dir / "bad-out.wav"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "Input WAV file error: RIFF header field not found. Are you sure that this is a WAV file?\n");
    EXPECT_FALSE(fs::exists(dir / "bad-out.wav"));

    // The escaping error of a run.
    WavLayout nan;
    nan.BitsPerSample = 32;
    nan.Samples = FloatSamples({0.0f, std::numeric_limits<float>::quiet_NaN()});
    result = Run("-q " + Quote(dir.Write("nan.wav", MakeWav(nan))) + " " + Quote(dir / "nan-out.wav"));
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "VORN WAV file converter: Invalid floating point operation\n");
}

TEST_F(CliTest, ConvertsABatchAndGoesOnPastARefusedFile) {
    fs::create_directory(dir / "out");
    const auto good1 = dir.Write("one.wav", MonoWav(Int16Samples({256})));
    const auto bad = dir.Write("two.wav", Bytes(10, 0));
    const auto good2 = dir.Write("three.wav", MonoWav(Int16Samples({-256})));
    const CliResult result = Run("-q --out-dir " + Quote(dir / "out") + " " + Quote(good1) + " " + Quote(bad) + " " + Quote(good2));
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "Input WAV file error: File too short. Are you sure that this is a WAV file?\n"
                          "vorn-wav-convert: " + bad.string() + ": not converted\n");
    EXPECT_EQ(ReadFile(dir / "out" / "one.wav"), Concat(ExpectedHeader(1), {129}));
    EXPECT_EQ(ReadFile(dir / "out" / "three.wav"), Concat(ExpectedHeader(1), {127}));
    EXPECT_FALSE(fs::exists(dir / "out" / "two.wav"));

    // Converting into the input's own folder would overwrite it: refused.
    const CliResult same = Run("-q -d " + Quote(dir.Path()) + " " + Quote(good1));
    EXPECT_EQ(same.Status, 1);
    EXPECT_NE(same.Err.find("Output WAV file error: Output file must differ from the input file.\n"), std::string::npos);
    EXPECT_EQ(ReadFile(good1), MonoWav(Int16Samples({256})));
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    for (const std::string arguments : {"", "only-one.wav", "a.wav b.wav c.wav", "-d", "-d somewhere", "--bogus a b"}) {
        SCOPED_TRACE(arguments);
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.Status, 2);
        EXPECT_NE(result.Err.find("Usage: vorn-wav-convert"), std::string::npos);
        EXPECT_EQ(result.Out, "");
    }
    EXPECT_EQ(Run("--version").Out, "vorn-wav-convert 1.0\n");
    EXPECT_EQ(Run("--help").Status, 0);
}

// Walks the chunks properly, as a reference for where the samples are.
struct Layout {
    std::uint16_t Bits = 0;
    std::uint16_t BlockAlign = 0;
    std::size_t DataStart = 0;
    std::size_t DataLength = 0;
};

Layout WalkChunks(const Bytes& file) {
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8 | std::uint32_t(file[at + 2]) << 16 |
               std::uint32_t(file[at + 3]) << 24;
    };
    Layout layout;
    for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + ((u32(at + 4) + 1) & ~1u)) {
        const std::string tag(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at) + 4);
        if (tag == "fmt ") {
            layout.BlockAlign = static_cast<std::uint16_t>(file[at + 20] | file[at + 21] << 8);
            layout.Bits = static_cast<std::uint16_t>(file[at + 22] | file[at + 23] << 8);
        } else if (tag == "data") {
            layout.DataStart = at + 8;
            layout.DataLength = u32(at + 4);
            break;
        }
    }
    return layout;
}

// Files as other programs write them: extended format chunks, "fact" and
// "LIST" chunks before the data. The output must hold the first channel of
// each input frame, mapped, and read back as 8-bit mono 16 kHz elsewhere.
TEST_F(CliTest, ConvertsWhatSoxAndFfmpegWrite) {
    if (!Have("sox") || !Have("ffmpeg")) GTEST_SKIP() << "sox and ffmpeg are needed";
    const std::string tone = " -f lavfi -i sine=frequency=440:sample_rate=16000:duration=0.5 ";
    const std::string cases[] = {
        "sox -n -r 16000 -b 16 -c 2 --comment 'data and more' IN synth 0.5 sine 300 sine 500",
        "sox -n -r 16000 -e floating-point -b 32 -c 1 IN synth 0.5 sine 440 vol 0.9",
        "ffmpeg -v error -y" + tone + "-ac 2 -c:a pcm_f32le IN",
        "ffmpeg -v error -y" + tone + "-metadata title=prompt -c:a pcm_s16le IN",
    };
    for (std::string make : cases) {
        SCOPED_TRACE(make);
        const auto in = dir / "in.wav";
        const auto out = dir / "out.wav";
        fs::remove(in);
        make.replace(make.find("IN"), 2, Quote(in));
        ASSERT_EQ(std::system(make.c_str()), 0);
        const CliResult result = Run("-q " + Quote(in) + " " + Quote(out));
        ASSERT_EQ(result.Status, 0) << result.Err;

        const Bytes input = ReadFile(in);
        const Layout layout = WalkChunks(input);
        ASSERT_GT(layout.DataLength, 0u);
        Bytes expected;
        for (std::size_t at = layout.DataStart; at + layout.BlockAlign <= layout.DataStart + layout.DataLength;
             at += layout.BlockAlign) {
            if (layout.Bits == 16) {
                expected.push_back(static_cast<std::uint8_t>(static_cast<std::int16_t>(input[at] | input[at + 1] << 8) / 256 + 128));
            } else {
                float sample;
                std::memcpy(&sample, &input[at], sizeof sample);
                // These tones stay far from the tiny values where double
                // precision would round differently.
                expected.push_back(static_cast<std::uint8_t>(static_cast<std::int64_t>(double(sample) * 127.0 + 128.0)));
            }
        }
        EXPECT_EQ(ReadFile(out), Concat(ExpectedHeader(8000), expected));

        // Another program reads the result as what the controller wants.
        const auto info = dir / "info.txt";
        ASSERT_EQ(std::system(("soxi " + Quote(out) + " > " + Quote(info)).c_str()), 0);
        const std::string text = ReadText(info);
        EXPECT_NE(text.find("Channels       : 1"), std::string::npos) << text;
        EXPECT_NE(text.find("Sample Rate    : 16000"), std::string::npos) << text;
        EXPECT_NE(text.find("8-bit Unsigned Integer PCM"), std::string::npos) << text;
        EXPECT_NE(text.find("8000 samples"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace vorn::test
