// The resampling mode and the readiness check through the program: options,
// MP3 and FLAC made by sox and ffmpeg, and --check on ready, wrong and
// damaged files.
#include <gtest/gtest.h>

#include <fstream>

#include "Signals.h"
#include "support/CliRunner.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class ResampleCliTest : public ::testing::Test {
protected:
    CliResult Run(const std::string& arguments) { return RunCli(dir.Path(), arguments); }
    static bool Have(const std::string& tool) {
        return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
    }
    TempDir dir;
};

TEST_F(ResampleCliTest, ConvertsAndLogsOneFactPerLine) {
    const auto input = dir / "in.wav";
    WriteSignal(input, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 0.5, Sine(1000, 0.5));
    const CliResult result = Run("--resample --normalize=-3 --dither " + Quote(input) + " " + Quote(dir / "out.wav"));
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(result.Err, "");
    // The peak is the 16 kHz signal's, a little above the sine's -6.02 dBFS.
    EXPECT_EQ(result.Out,
              "Input format: WAV (Microsoft)\nSample format: Signed 24 bit PCM\nSample rate: 48000\n"
              "Number of channels: 2\nChannels: mixed to mono by their mean\n"
              "Resampled to 16000 Hz (libsoxr, very high quality)\nOutput file opened successfully.\n"
              "Peak before levelling (dBFS): -6.00\nGain (dB): +3.00\nDither: triangular, one output step\n"
              "Output samples: 8000\n");
    EXPECT_EQ(OutputSamples(dir / "out.wav").size(), 8000u);
}

// Compressed inputs as a phone or an editor makes them.
TEST_F(ResampleCliTest, ReadsMp3AndFlacMadeBySoxAndFfmpeg) {
    if (!Have("sox") || !Have("ffmpeg")) GTEST_SKIP() << "needs sox and ffmpeg (scripts/setup.sh test)";
    const auto source = dir / "source.wav";
    WriteSignal(source, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0, Sine(1000, 0.5));
    const struct {
        std::string Name;
        std::string Command;
    } makers[] = {
        {"sox.flac", "sox " + Quote(source) + " " + Quote(dir / "sox.flac")},
        {"ffmpeg.flac", "ffmpeg -v error -i " + Quote(source) + " " + Quote(dir / "ffmpeg.flac")},
        {"ffmpeg.mp3", "ffmpeg -v error -i " + Quote(source) + " -b:a 192k " + Quote(dir / "ffmpeg.mp3")},
    };
    for (const auto& maker : makers) {
        ASSERT_EQ(std::system(maker.Command.c_str()), 0) << maker.Command;
        const CliResult result = Run("-q -R " + Quote(dir / maker.Name) + " " + Quote(dir / (maker.Name + ".wav")));
        EXPECT_EQ(result.Status, 0) << maker.Name << ": " << result.Err;
        const auto samples = OutputSamples(dir / (maker.Name + ".wav"));
        // MP3 adds its encoder's delay and padding; FLAC is exact.
        EXPECT_NEAR(static_cast<double>(samples.size()), 32000, maker.Name.ends_with(".mp3") ? 1200 : 1) << maker.Name;
        EXPECT_NEAR(Frequency(samples), 1000, 2) << maker.Name;
        EXPECT_NEAR(Extremes(samples).second, Mapped(0.5), maker.Name.ends_with(".mp3") ? 2 : 1) << maker.Name;
    }
}

TEST_F(ResampleCliTest, RefusesWhatItCannotDo) {
    const auto input = dir / "in.wav";
    WriteSignal(input, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, Sine(1000, 0.5));
    const auto in = Quote(input);
    const auto out = Quote(dir / "out.wav");
    // Usage errors: exit 2, nothing written.
    for (const std::string& arguments : {"--dither " + in + " " + out, "-R --normalize=3 " + in + " " + out,
                                        "-R --loudness " + in + " " + out, "-R --channel 0 " + in + " " + out,
                                        "-R --normalize --loudness=-16 " + in + " " + out, "--check -R " + in,
                                        std::string("--check")}) {
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.Status, 2) << arguments;
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << arguments;
    }
    // A file libsndfile cannot read: its reason, exit 1, no output.
    const auto text = dir.Write("notes.wav", Bytes(100, 'x'));
    const CliResult result = Run("-R -d " + Quote(dir.Path() / "outdir") + " " + Quote(text) + " " + in);
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Err.find("Cannot read this file: "), std::string::npos) << result.Err;
    EXPECT_NE(result.Err.find("notes.wav"), std::string::npos) << result.Err;
}

TEST_F(ResampleCliTest, CheckSaysWhichFilesAreReady) {
    const auto source = dir / "source.wav";
    WriteSignal(source, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.2, Sine(1000, 0.5));
    ASSERT_EQ(Run("-q -R " + Quote(source) + " " + Quote(dir / "ready.wav")).Status, 0);
    const Bytes ready = ReadFile(dir / "ready.wav");
    Bytes truncated(ready.begin(), ready.end() - 10);
    Bytes stereo = ready;
    stereo[22] = 2;
    WriteSignal(dir / "sixteen.wav", 16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, Sine(1000, 0.5));
    WriteSignal(dir / "float.wav", 16000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.1, Sine(1000, 0.5));
    dir.Write("truncated.wav", truncated);
    dir.Write("stereo.wav", stereo);
    dir.Write("text.wav", Bytes(100, 'x'));
    dir.Write("empty.wav", {});

    const std::string files[] = {"ready.wav", "source.wav", "sixteen.wav", "float.wav", "stereo.wav",
                                 "truncated.wav", "text.wav", "empty.wav", "missing.wav"};
    std::string arguments;
    for (const auto& file : files) arguments += " " + Quote(dir / file);
    const CliResult result = Run("--check" + arguments);
    EXPECT_EQ(result.Status, 1);
    const std::string d = dir.Path().string() + "/";
    EXPECT_EQ(result.Out, d + "ready.wav: ready\n" +
                              d + "source.wav: not ready: sample rate is not 16000 Hz but 48000\n" +
                              d + "sixteen.wav: not ready: not 8 bits per sample but 16\n" +
                              d + "float.wav: not ready: not integer PCM, compression code 3\n" +
                              d + "stereo.wav: not ready: not 1 channel but 2\n" +
                              d + "truncated.wav: not ready: data length does not match the file size: "
                                  "3200 bytes declared, 3190 held\n" +
                              d + "text.wav: not ready: not a WAV file\n" +
                              d + "empty.wav: not ready: shorter than a 44-byte WAV header\n" +
                              d + "missing.wav: not ready: cannot be opened\n");
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ReadFile(dir / "truncated.wav"), truncated);  // nothing is written

    const CliResult allReady = Run("--check " + Quote(dir / "ready.wav") + " " + Quote(dir / "ready.wav"));
    EXPECT_EQ(allReady.Status, 0);
}

// The audio libraries are loaded only when the resampling mode runs, not at
// every start: the strict mode converts even where they cannot be loaded (a
// file that is no library stands in for libsoxr), and -R then says why it
// cannot work.
TEST_F(ResampleCliTest, LoadsTheAudioLibrariesOnlyForTheResamplingMode) {
    const auto libraries = dir / "libraries";
    fs::create_directories(libraries);
    std::ofstream(libraries / "libsoxr.so.0") << "not a library\n";
    const std::string broken = "env LD_LIBRARY_PATH=" + Quote(libraries) + " ";
    const auto input = dir / "in.wav";
    WriteSignal(input, 16000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1, Sine(1000, 0.5));

    const CliResult strict = RunCli(dir.Path(), "-q " + Quote(input) + " " + Quote(dir / "strict.wav"), broken);
    EXPECT_EQ(strict.Status, 0) << strict.Err;
    EXPECT_EQ(OutputSamples(dir / "strict.wav").size(), 1600u);

    const CliResult resampled = RunCli(dir.Path(), "-q -R " + Quote(input) + " " + Quote(dir / "r.wav"), broken);
    EXPECT_EQ(resampled.Status, 1);
    EXPECT_NE(resampled.Err.find(": Input WAV file error: The resampling mode needs libsndfile, libsoxr and libebur128: "),
              std::string::npos)
        << resampled.Err;
    EXPECT_FALSE(fs::exists(dir / "r.wav"));
}

}  // namespace
}  // namespace vorn::test
