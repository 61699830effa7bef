// The resampling mode and the readiness check through the program: options,
// MP3 and FLAC made by sox and ffmpeg, and --check on ready, wrong and
// damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>
#include <numbers>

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
              "Number of channels: 2\nLength (s): 0.50\nChannels: mixed to mono by their mean\n"
              "Resampled to 16000 Hz (libsoxr, very high quality)\n8-bit mapping: rounded to the nearest step\n"
              "Output file opened successfully.\n"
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
    // Into a folder each becomes a .wav file of its own name, never WAV data
    // under an MP3 or FLAC name.
    std::filesystem::create_directory(dir / "out");
    const CliResult batch = Run("-q -R -d " + Quote(dir / "out") + " " + Quote(dir / "sox.flac") + " " + Quote(dir / "ffmpeg.mp3"));
    EXPECT_EQ(batch.Status, 0) << batch.Err;
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out")) written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"ffmpeg.wav", "sox.wav"}));
}

// --help lists what this build reads, Opus (an encoding within Ogg) by its
// own extension; each of the compressed formats it names converts.
TEST_F(ResampleCliTest, HelpListsTheCompressedFormatsItReads) {
    const CliResult help = Run("--help");
    ASSERT_EQ(help.Status, 0);
    const auto from = help.Out.find("Formats this build reads in the resampling mode:");
    ASSERT_NE(from, std::string::npos) << help.Out;
    std::string list = help.Out.substr(from, help.Out.find(".\n", from) - from);
    std::replace(list.begin(), list.end(), '\n', ' ');
    const struct {
        const char* Extension;
        int Format;
    } formats[] = {{"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
                   {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                   {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
                   {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}};
    for (const auto& format : formats) {
        EXPECT_NE(list.find(std::string(" ") + format.Extension + ","), std::string::npos) << format.Extension << ": " << list;
        const auto input = dir / (std::string("in.") + format.Extension);
        WriteSignal(input, 48000, 2, format.Format, 1.0, Sine(1000, 0.5));
        const CliResult result = Run("-q -R " + Quote(input) + " " + Quote(dir / "out.wav"));
        EXPECT_EQ(result.Status, 0) << format.Extension << ": " << result.Err;
        EXPECT_NEAR(Frequency(OutputSamples(dir / "out.wav")), 1000, 2) << format.Extension;
    }
    // Where FFmpeg's libraries are missing, the line names their formats
    // only: none of these is lacking.
    const auto missing = help.Out.find("Not in this build: ");
    if (missing != std::string::npos) {
        std::string line = help.Out.substr(missing, help.Out.find(".\n", missing) - missing);
        line = line.substr(line.find(": ") + 2);
        for (std::size_t at = 0; at <= line.size();) {
            const auto end = std::min(line.find(", ", at), line.size());
            const std::string kind = line.substr(at, end - at);
            for (const char* name : {"FLAC", "Ogg Vorbis", "Opus", "MP3"}) EXPECT_NE(kind, name) << help.Out;
            at = end + 2;
        }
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

// Damaged and cut-short recordings, made by ffmpeg, sox and libsndfile.
// Damage within the file ends the run with the decoder's reason and leaves
// an earlier output as it was (it used to pass for the end of the sound and
// be made up with silence: exit 0 and a prompt half silent). A WAV, AIFF or
// FLAC cut short is made up with silence to its declared length and warned
// about in the plain mode's words (a WAV or AIFF used to lose its end
// without a word); one that holds less than half of it is converted as far
// as it goes, with a warning, and a FLAC declaring 2^36 - 1 samples never
// becomes gigabytes of silence. An MP3, Ogg or Opus stream is what it
// decodes to: never made up to a length its header only estimates. The MP3
// decoder's own stderr lines never show.
TEST_F(ResampleCliTest, DamagedInputsFailAndCutShortOnesAreWarnedAbout) {
    if (!Have("sox") || !Have("ffmpeg")) GTEST_SKIP() << "needs sox and ffmpeg (scripts/setup.sh test)";
    const auto wav = dir / "source.wav";
    WriteSignal(wav, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3.0, Sine(440, 0.5));
    WriteSignal(dir / "source.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 3.0, Sine(440, 0.5));
    WriteSignal(dir / "source.ogg", 44100, 2, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 3.0, Sine(440, 0.5));
    const std::string from = "ffmpeg -v error -i " + Quote(wav) + " ";
    for (const std::string& command :
         {from + Quote(dir / "ffmpeg.wav"), from + Quote(dir / "ffmpeg.mp3"), from + "-write_xing 0 " + Quote(dir / "noxing.mp3"),
          from + "-c:a libvorbis " + Quote(dir / "ffmpeg.ogg"), from + "-c:a libopus " + Quote(dir / "ffmpeg.opus"),
          "sox " + Quote(wav) + " " + Quote(dir / "sox.aiff")}) {
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }
    const auto same = [](Bytes bytes) { return bytes; };
    const auto flipped = [](Bytes bytes) {
        for (std::size_t i = bytes.size() / 3; i < bytes.size() / 3 + 200; i += 7) bytes[i] ^= 0x55;
        return bytes;
    };
    // A tenth of the file from two fifths on, as a bad sector or a broken
    // download leaves it.
    const auto zeroed = [](Bytes bytes) {
        std::fill(bytes.begin() + static_cast<long>(bytes.size() * 2 / 5), bytes.begin() + static_cast<long>(bytes.size() / 2), 0);
        return bytes;
    };
    const auto garbled = [](Bytes bytes) {
        std::uint32_t noise = 12345;
        for (std::size_t i = bytes.size() * 2 / 5; i < bytes.size() / 2; ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = static_cast<std::uint8_t>(noise >> 16);
        }
        return bytes;
    };
    const auto cut = [](Bytes bytes) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() * 2 / 3)); };
    const auto quarter = [](Bytes bytes) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 4)); };
    // STREAMINFO's 36-bit sample count, all ones: some 18 days at 44.1 kHz.
    const auto endless = [](Bytes bytes) {
        bytes[21] |= 0x0F;
        std::fill(bytes.begin() + 22, bytes.begin() + 26, 0xFF);
        return bytes;
    };
    // The count depends on where the cut falls in a frame: N stands for it.
    const std::string madeUp = "warning: N samples made up as silence: the file ends before the length its header declares\n";
    const auto countless = [](std::string err) {
        if (const auto at = err.find(": warning: "); at != std::string::npos) {
            const auto digits = at + 11;
            err.replace(digits, err.find_first_not_of("0123456789", digits) - digits, "N");
        }
        return err;
    };
    const std::string farMore =
        "Input WAV file: The file's header declares more than twice the sound the file holds: what it holds is "
        "converted, and nothing is made up. It may be cut short or damaged.\n";
    const std::string lost =
        "Input WAV file error: Cannot read this file: the decoder lost its way in damaged data and left part of the "
        "sound undecoded\n";
    const struct {
        std::string Name;
        std::string Source;
        std::function<Bytes(Bytes)> Damage;
        int Status;
        std::string Err;  // after "vorn-wav-convert: FILE: "
        double Samples;   // written, within 1 (MP3: within its encoder's delay and padding, ~1200)
    } cases[] = {
        {"flipped.flac", "source.flac", flipped, 1, "Input WAV file error: Cannot read this file: Error : flac decoder lost sync.\n", 0},
        {"zeroed.mp3", "ffmpeg.mp3", zeroed, 1, "Input WAV file error: Cannot read this file: Unspecified internal error.\n", 0},
        {"garbled.mp3", "noxing.mp3", garbled, 1, "Input WAV file error: Cannot read this file: Unspecified internal error.\n", 0},
        {"zeroed.ogg", "ffmpeg.ogg", zeroed, 1, lost, 0},
        {"garbled.ogg", "ffmpeg.ogg", garbled, 1, lost, 0},
        {"zeroed.opus", "ffmpeg.opus", zeroed, 1, lost, 0},
        // Whole streams: what they decode to, nothing added.
        {"whole.mp3", "ffmpeg.mp3", same, 0, "", 48000},
        {"whole-noxing.mp3", "noxing.mp3", same, 0, "", 48000},
        {"whole.ogg", "ffmpeg.ogg", same, 0, "", 48000},
        {"whole.opus", "ffmpeg.opus", same, 0, "", 48000},
        // Cut short to two thirds: the declared 3 s, a third of it made up.
        {"cut.wav", "ffmpeg.wav", cut, 0, madeUp, 48000},
        {"cut.aiff", "sox.aiff", cut, 0, madeUp, 48000},
        {"cut.flac", "source.flac", cut, 0, madeUp, 48000},
        // ... and streams, whose end is where their sound ends.
        {"cut.mp3", "ffmpeg.mp3", cut, 0, "", 32000},
        {"cut.opus", "ffmpeg.opus", cut, 0, "", 32000},
        // Cut short, libsndfile finds no Vorbis stream it can read at all.
        {"cut.ogg", "source.ogg", cut, 1, "Input WAV file error: The file holds no sound to convert: the result would be empty.\n", 0},
        // Declaring more than twice what they hold: what is there, and a word.
        {"quarter.wav", "ffmpeg.wav", quarter, 0, farMore, 12000},
        {"endless.flac", "source.flac", endless, 0, farMore, 48000},
    };
    const Bytes earlier{'k', 'e', 'e', 'p'};
    for (const auto& c : cases) {
        const auto input = dir.Write(c.Name, c.Damage(ReadFile(dir / c.Source)));
        const auto output = dir.Write(c.Name + ".wav", earlier);
        const CliResult result = Run("-q -R " + Quote(input) + " " + Quote(output));
        EXPECT_EQ(result.Status, c.Status) << c.Name << ": " << result.Err;
        EXPECT_EQ(countless(result.Err), c.Err.empty() ? "" : "vorn-wav-convert: " + input.string() + ": " + c.Err) << c.Name;
        if (c.Status != 0) {
            EXPECT_EQ(ReadFile(output), earlier) << c.Name;
            continue;
        }
        const bool mp3 = c.Name.ends_with(".mp3");
        // Cut streams end on a packet: within one packet (20 ms for Opus,
        // an MP3 frame and its delay) of the cut.
        const double within = mp3 ? 1200 : c.Name == "cut.opus" ? 2000 : c.Name.starts_with("quarter") ? 300 : 1;
        EXPECT_NEAR(static_cast<double>(OutputSamples(output).size()), c.Samples, within) << c.Name;
    }
}

// Results that went through but are likely not what was meant get a word:
// channels that cancel in the mix, a level that leaves near silence (a
// denormal peak used to ask +879 dB and write 0x00 bytes), a recording too
// loud (it used to say so only in the log, which -q and the window's
// defaults pass over). A recording of no
// frames is refused: exit 1, and an earlier output stays.
TEST_F(ResampleCliTest, WarnsAboutCancellingChannelsAndNearSilenceAndRefusesAnEmptyResult) {
    const auto tone = dir / "tone.wav";
    WriteSignal(tone, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0, Sine(1000, 0.5));
    const auto opposite = dir / "opposite.wav";
    WriteSignal(opposite, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1.0,
                [](double t, int channel) { return (channel == 0 ? 0.5 : -0.5) * std::sin(2 * std::numbers::pi * 1000 * t); });
    const auto denormal = dir / "denormal.wav";
    WriteSignal(denormal, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5,
                [](double t, int) { return std::sin(2 * std::numbers::pi * 1000 * t) * 1e-40; });
    const auto empty = dir / "empty.wav";
    WriteSignal(empty, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.0, Sine(1000, 0.5));
    const auto loud = dir / "loud.wav";
    WriteSignal(loud, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1.0, Sine(1000, 1.5));

    const std::string cancelled =
        "Input WAV file: The channels cancel each other out: their mix is more than 10 dB quieter than they are. "
        "--channel N takes channel N alone.\n";
    const std::string clipped =
        "Input WAV file: More than 0.1 % of the result is clipped at full scale: the recording is too loud for it. "
        "--normalize lowers its peak to -1 dBFS.\n";
    const std::string nearSilence =
        "Input WAV file: The result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.\n";
    const struct {
        std::string Options;
        fs::path Input;
        int Status;
        std::vector<std::string> Err;  // each after "vorn-wav-convert: FILE: "
    } cases[] = {
        {"", opposite, 0, {cancelled, nearSilence}},
        {"--channel 2", opposite, 0, {}},  // the hint taken: the second channel alone, no word
        {"--normalize=-100", tone, 0, {nearSilence}},
        {"--loudness=-70", tone, 0, {nearSilence}},
        {"--normalize", denormal, 0, {nearSilence}},
        {"", loud, 0, {clipped}},
        {"--normalize", loud, 0, {}},  // the way out taken
        {"", empty, 1, {"Input WAV file error: The file holds no sound to convert: the result would be empty.\n"}},
    };
    const Bytes earlier{'k', 'e', 'e', 'p'};
    for (const auto& c : cases) {
        const auto output = dir.Write("out.wav", earlier);
        const CliResult result = Run("-q -R " + c.Options + " " + Quote(c.Input) + " " + Quote(output));
        EXPECT_EQ(result.Status, c.Status) << c.Options << " " << c.Input;
        std::string expected;
        for (const auto& line : c.Err) expected += "vorn-wav-convert: " + c.Input.string() + ": " + line;
        EXPECT_EQ(result.Err, expected) << c.Options << " " << c.Input;
        if (c.Status != 0) {
            EXPECT_EQ(ReadFile(output), earlier);
        }
    }
    // The denormal's gain stops at 256 times: silence, not 0x00 bytes.
    const CliResult limited = Run("-R --normalize " + Quote(denormal) + " " + Quote(dir / "limited.wav"));
    EXPECT_EQ(OutputSamples(dir / "limited.wav"), std::vector<std::uint8_t>(8000, 128));
    EXPECT_NE(limited.Out.find("Gain (dB): +48.16\nGain limited to +48.16 dB: more would lift a 16-bit recording's own "
                               "noise floor above one 8-bit step\n"),
              std::string::npos)
        << limited.Out;
}

// A FIFO as the output: refused before a byte goes out (the whole sound
// used to go out behind a header saying it held nothing, then "Illegal
// seek"), exit 1, and the FIFO stays a FIFO.
TEST_F(ResampleCliTest, RefusesAPipeAsTheOutput) {
    const auto input = dir / "in.wav";
    WriteSignal(input, 48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5, Sine(1000, 0.5));
    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A reader, held open before the run starts (one started in the
    // background may come too late, and the open then fails instead).
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const CliResult result = Run("-q -R " + Quote(input) + " " + Quote(fifo));
    ::close(reader);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vorn-wav-convert: " + fifo.string() +
                              ": Output WAV file error: The output is a pipe: the resampling mode writes the header's "
                              "sizes last, so it needs a file.\n");
    EXPECT_TRUE(fs::is_fifo(fifo));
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
