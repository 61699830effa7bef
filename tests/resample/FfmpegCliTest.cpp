// Phone and messenger recordings that FFmpeg's libraries decode (AAC and
// ALAC in MP4, Opus in WebM), made by ffmpeg here: the same sound as the
// file first decoded to float by ffmpeg, without the encoder's priming;
// damaged and cut-short files refused or warned about; nothing but the
// named containers opened; and a machine without the libraries.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "Signals.h"
#include "support/CliRunner.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

bool HaveFfmpeg() { return std::system("command -v ffmpeg >/dev/null 2>&1") == 0; }

bool FfmpegEncodes(const std::string& encoder) {
    return std::system(("ffmpeg -v error -hide_banner -h encoder=" + encoder + " 2>&1 | grep -q '^Encoder '").c_str()) == 0;
}

// Whether the program under test loads FFmpeg's libraries: on a machine
// without them the phone formats are refused, which the last test here shows.
// Only a library that is not there skips: a loader that fails otherwise fails the tests.
bool ProgramLoadsFfmpeg(const TempDir& dir) {
    // An MP4's first box alone: libsndfile refuses it, FFmpeg is asked.
    const auto probe = dir.Write("probe.m4a", Bytes{0, 0, 0, 16, 'f', 't', 'y', 'p', 'M', '4', 'A', ' ', 0, 0, 0, 0});
    const CliResult result = RunCli(dir.Path(), "-q -R " + Quote(probe) + " " + Quote(dir / "probe.wav"));
    return result.Err.find("cannot open shared object file") == std::string::npos;
}
constexpr const char* kNoFfmpegLibraries = "FFmpeg's libraries are not installed where the program runs";

// 2 s at 44.1 kHz, stereo: a tone from the very first sample on, so the
// priming a decoder leaves in would show as silence before it.
fs::path WriteSource(const TempDir& dir) {
    const auto source = dir / "source.wav";
    WriteSignal(source, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2.0, Sine(440, 0.5));
    return source;
}

std::size_t FirstSound(const std::vector<std::uint8_t>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i] - 128) > 2) return i;
    }
    return samples.size();
}

struct Encoded {
    const char* Name;     // also the file's name
    const char* Encoder;  // ffmpeg's name for it
    const char* Options;
    const char* Logged;   // the log's input format
};

class FfmpegFormatTest : public ::testing::TestWithParam<Encoded> {
protected:
    TempDir dir;
};

TEST_P(FfmpegFormatTest, ConvertsToWhatItsFloatDecodeGivesWithoutPriming) {
    const Encoded& format = GetParam();
    if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg (scripts/setup.sh test)";
    if (!FfmpegEncodes(format.Encoder)) GTEST_SKIP() << "this machine's ffmpeg has no " << format.Encoder << " encoder";
    if (!ProgramLoadsFfmpeg(dir)) GTEST_SKIP() << kNoFfmpegLibraries;
    const auto source = WriteSource(dir);
    const auto input = dir / format.Name;
    const std::string encode = "ffmpeg -v error -i " + Quote(source) + " -c:a " + format.Encoder + " " + format.Options +
                               " " + Quote(input);
    ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
    const auto reference = dir / "reference.wav";
    const std::string decode = "ffmpeg -v error -i " + Quote(input) + " -c:a pcm_f32le " + Quote(reference);
    ASSERT_EQ(std::system(decode.c_str()), 0) << decode;

    const CliResult direct = RunCli(dir.Path(), "-R " + Quote(input) + " " + Quote(dir / "direct.wav"));
    ASSERT_EQ(direct.Status, 0) << direct.Err;
    EXPECT_EQ(direct.Err, "");
    EXPECT_NE(direct.Out.find(std::string("Input format: ") + format.Logged + "\n"), std::string::npos) << direct.Out;
    EXPECT_NE(direct.Out.find("Number of channels: 2\nLength (s): 2.00\n"), std::string::npos) << direct.Out;
    const CliResult viaFloat = RunCli(dir.Path(), "-q -R " + Quote(reference) + " " + Quote(dir / "float.wav"));
    ASSERT_EQ(viaFloat.Status, 0) << viaFloat.Err;

    const auto ours = OutputSamples(dir / "direct.wav");
    const auto theirs = OutputSamples(dir / "float.wav");
    // The tone's 2 s within 10 ms: the priming and the padding are gone.
    // (ffmpeg's own decode keeps AAC's padding at the end: the common part
    // is compared.)
    EXPECT_NEAR(static_cast<double>(ours.size()), 32000, 160) << format.Name;
    // The sound starts at once, not after 20-50 ms of decoder warm-up.
    EXPECT_LE(FirstSound(ours), 32u) << format.Name;
    const std::size_t common = std::min(ours.size(), theirs.size());
    ASSERT_GT(common, 31000u);
    std::size_t apart = 0;
    for (std::size_t i = 0; i < common; ++i) apart += std::abs(ours[i] - theirs[i]) > 1;
    EXPECT_LE(apart, common / 100) << format.Name << ": samples more than one step from the float decode";
}

INSTANTIATE_TEST_SUITE_P(
    PhoneRecordings, FfmpegFormatTest,
    ::testing::Values(Encoded{"aac.m4a", "aac", "-b:a 96k", "AAC in MP4"},
                      Encoded{"aac.3gp", "aac", "-b:a 64k -ar 22050", "AAC in 3GP"},
                      Encoded{"aac.mp4", "aac", "-movflags +faststart", "AAC in MP4"},
                      Encoded{"alac.m4a", "alac", "", "ALAC in MP4"},
                      Encoded{"aac.mov", "aac", "", "AAC in QuickTime"},
                      Encoded{"opus.webm", "libopus", "-b:a 48k", "Opus in WebM"},
                      Encoded{"vorbis.mka", "libvorbis", "", "Vorbis in Matroska"},
                      Encoded{"amr.3gp", "libopencore_amrnb", "-ar 8000 -ac 1", "AMR-NB in 3GP"}),
    [](const ::testing::TestParamInfo<Encoded>& info) {
        std::string name = info.param.Name;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

class FfmpegCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveFfmpeg()) GTEST_SKIP() << "needs ffmpeg (scripts/setup.sh test)";
        if (!ProgramLoadsFfmpeg(dir)) GTEST_SKIP() << kNoFfmpegLibraries;
    }
    fs::path Make(const std::string& name, const std::string& options) {
        const auto path = dir / name;
        const std::string encode = "ffmpeg -v error -i " + Quote(WriteSource(dir)) + " -c:a aac " + options + " " + Quote(path);
        EXPECT_EQ(std::system(encode.c_str()), 0) << encode;
        return path;
    }
    TempDir dir;
};

// A phone file cut short or damaged is refused with a reason or converted
// with the cut-short warning; never a garbled prompt in silence.
TEST_F(FfmpegCliTest, CutShortAndDamagedM4aAreRefusedOrWarnedAbout) {
    // Index last (ffmpeg's default, and a recording stopped midway): cut, it has none.
    const Bytes indexLast = ReadFile(Make("last.m4a", ""));
    // Index first: cut, its sound ends early.
    const Bytes indexFirst = ReadFile(Make("first.m4a", "-movflags +faststart"));
    Bytes damaged = indexFirst;
    std::mt19937 random(29);
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 1000; ++i) {
        damaged[i] = static_cast<std::uint8_t>(random());
    }
    const struct {
        const char* Name;
        Bytes Contents;
        int Status;
        const char* Said;
    } cases[] = {
        {"index-last-cut.m4a", Bytes(indexLast.begin(), indexLast.begin() + static_cast<std::ptrdiff_t>(indexLast.size() / 2)), 1,
         "Input WAV file error: Cannot read this file: the file ends before the index of its sound"},
        {"index-first-cut.m4a", Bytes(indexFirst.begin(), indexFirst.begin() + static_cast<std::ptrdiff_t>(indexFirst.size() * 3 / 4)), 0,
         "samples made up as silence: the file ends before the length its header declares"},
        {"damaged.m4a", damaged, 1, "Input WAV file error: Cannot read this file: "},
    };
    for (const auto& file : cases) {
        const auto input = dir.Write(file.Name, file.Contents);
        const auto output = dir / (std::string(file.Name) + ".wav");
        const CliResult result = RunCli(dir.Path(), "-q -R " + Quote(input) + " " + Quote(output));
        EXPECT_EQ(result.Status, file.Status) << file.Name << ": " << result.Err;
        EXPECT_NE(result.Err.find(file.Said), std::string::npos) << file.Name << ": " << result.Err;
        EXPECT_EQ(fs::exists(output), file.Status == 0) << file.Name;
    }
}

// Only MP4, WebM/Matroska and AMR go to FFmpeg, and in them only the codecs
// named: what FFmpeg would read beyond them (raw AAC, MP3 in MP4) is refused
// as before.
TEST_F(FfmpegCliTest, WhatFfmpegMayNotOpenIsStillRefused) {
    const auto source = WriteSource(dir);
    const struct {
        const char* Name;
        const char* Options;
        const char* Said;
    } cases[] = {
        {"raw.aac", "-c:a aac -f adts", "Cannot read this file: Format not recognised"},
        {"mp3.mp4", "-c:a libmp3lame", "Cannot read this file: the file holds no AAC, ALAC, Opus, Vorbis or AMR sound"},
        {"pcm.mka", "-c:a pcm_s16le", "Cannot read this file: the file holds no AAC, ALAC, Opus, Vorbis or AMR sound"},
    };
    for (const auto& file : cases) {
        const auto input = dir / file.Name;
        const std::string encode = "ffmpeg -v error -i " + Quote(source) + " " + file.Options + " " + Quote(input);
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        const CliResult result = RunCli(dir.Path(), "-q -R " + Quote(input) + " " + Quote(dir / "out.wav"));
        EXPECT_EQ(result.Status, 1) << file.Name;
        EXPECT_NE(result.Err.find(file.Said), std::string::npos) << file.Name << ": " << result.Err;
        EXPECT_FALSE(fs::exists(dir / "out.wav")) << file.Name;
    }
}

// --help lists the phone formats, and each converts; a machine without
// FFmpeg's libraries reads the rest, says what it lacks, and refuses an
// .m4a naming them.
TEST_F(FfmpegCliTest, HelpNamesThePhoneFormatsAndAMachineWithoutFfmpegSaysSo) {
    const CliResult help = RunCli(dir.Path(), "--help");
    ASSERT_EQ(help.Status, 0);
    const auto from = help.Out.find("Formats this build reads in the resampling mode:");
    ASSERT_NE(from, std::string::npos) << help.Out;
    std::string list = help.Out.substr(from, help.Out.find(".\n", from) + 1 - from);
    std::replace(list.begin(), list.end(), '\n', ' ');
    for (const char* extension : {" 3gp,", " aif,", " m4a,", " mov,", " mp4,", " webm"}) {
        EXPECT_NE(list.find(extension), std::string::npos) << extension << ": " << list;
    }
    EXPECT_EQ(list.find(" raw"), std::string::npos) << list;
    EXPECT_EQ(help.Out.find("Not in this build"), std::string::npos) << help.Out;

    const auto libraries = dir / "libraries";
    fs::create_directories(libraries);
    std::ofstream(libraries / "libavformat.so.59") << "not a library\n";
    const std::string without = "env LD_LIBRARY_PATH=" + Quote(libraries) + " ";
    const CliResult lacking = RunCli(dir.Path(), "--help", without);
    EXPECT_EQ(lacking.Status, 0);
    EXPECT_EQ(lacking.Out.find(" m4a,"), std::string::npos) << lacking.Out;
    EXPECT_NE(lacking.Out.find("Not in this build: AAC and ALAC (.m4a, .mp4, .3gp, .mov), Opus in WebM, AMR.\n"),
              std::string::npos)
        << lacking.Out;
    const auto m4a = Make("in.m4a", "");
    const CliResult refused = RunCli(dir.Path(), "-q -R " + Quote(m4a) + " " + Quote(dir / "m4a.wav"), without);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Err.find("Cannot read this file: AAC, ALAC, Opus in WebM and AMR need FFmpeg's libraries"),
              std::string::npos)
        << refused.Err;
    const CliResult wav = RunCli(dir.Path(), "-q -R " + Quote(WriteSource(dir)) + " " + Quote(dir / "wav.wav"), without);
    EXPECT_EQ(wav.Status, 0) << wav.Err;
    EXPECT_EQ(OutputSamples(dir / "wav.wav").size(), 32000u);
}

// Whether the dynamic loader's trace of a run names FFmpeg's libraries.
bool LoadedFfmpeg(const CliResult& traced) {
    return traced.Err.find("file=libavformat.so") != std::string::npos ||
           traced.Err.find("file=libavcodec.so") != std::string::npos;
}

// A WAV prompt, the common case, starts no faster than its libraries load:
// FFmpeg's are loaded only once a file needs them. Each run is a program of
// its own, traced by the loader, so what an earlier test loaded into this
// process does not count.
TEST_F(FfmpegCliTest, LoadsFfmpegOnlyForAFileThatNeedsIt) {
    const std::string traced = "env LD_DEBUG=files ";
    const auto wav = dir / "prompt.wav";
    WriteSignal(wav, 44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3.0, Sine(1000, 0.5));
    const CliResult converted = RunCli(dir.Path(), "-q -R " + Quote(wav) + " " + Quote(dir / "prompt-out.wav"), traced);
    ASSERT_EQ(converted.Status, 0) << converted.Err;
    ASSERT_NE(converted.Err.find("file=libsndfile.so"), std::string::npos) << "no loader trace:\n" << converted.Err;
    EXPECT_FALSE(LoadedFfmpeg(converted)) << "a WAV prompt loaded FFmpeg's libraries";
    const auto m4a = Make("memo.m4a", "");
    const CliResult memo = RunCli(dir.Path(), "-q -R " + Quote(m4a) + " " + Quote(dir / "memo.wav"), traced);
    ASSERT_EQ(memo.Status, 0) << memo.Err;
    EXPECT_TRUE(LoadedFfmpeg(memo));
}

}  // namespace
}  // namespace vorn::test
