// The command-line converter, run in this process, so that these tests also
// run in the Windows test run.
#include <cstring>
#include <limits>

#include <fstream>

#include "Arguments.h"
#include "Utf8Path.h"
#include "support/CliRunner.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

class CliTest : public ::testing::Test {
protected:
    CliResult Run(const Arguments& arguments) { return RunCliInProcess(dir.Path(), arguments); }

    fs::path Mono(std::string_view name, const std::vector<std::int16_t>& samples) {
        if (const auto folder = (dir / name).parent_path(); !fs::exists(folder)) fs::create_directories(folder);
        return dir.Write(name, MonoWav(Int16Samples(samples)));
    }
    std::string P(std::string_view name) const { return (dir / name).string(); }

    TempDir dir;
};

// The line the command line prints for a notice about `file`.
std::string Line(const std::string& file, const std::string& text) { return "vorn-wav-convert: " + file + ": " + text + "\n"; }

const std::string kMonoLog =
    "Chunk size: 16\nCompression code: 1\nNumber of channels: 1\nSample rate: 16000\nBlock align: 2\n"
    "Bits per sample: 16\nData field found.\nData start: 44\nData len: 4\nInput file opened successfully.\n"
    "Output file opened successfully.\n";

TEST_F(CliTest, ConvertsOneFileAndPrintsTheLog) {
    const auto input = Mono("in.wav", {-32768, 32767});
    const CliResult result = Run({input.string(), P("out.wav")});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Out, kMonoLog);
    EXPECT_EQ(result.Err, "");
    EXPECT_EQ(ReadFile(dir / "out.wav"), Concat(ExpectedHeader(2), {0, 255}));

    const CliResult quiet = Run({"-q", input.string(), P("out2.wav")});
    EXPECT_EQ(quiet.Status, 0);
    EXPECT_EQ(quiet.Out, "");
    EXPECT_EQ(ReadFile(dir / "out2.wav"), Concat(ExpectedHeader(2), {0, 255}));
    // Nothing but the outputs is left in the folder: no temporary file.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir.Path())) files += entry.path().extension() == ".wav";
    EXPECT_EQ(files, 3u);
}

TEST_F(CliTest, EveryNoticeNamesTheProgramTheFileAndTheReason) {
    WavLayout stereo;
    stereo.Channels = 2;
    const auto stereoInput = dir.Write("stereo.wav", MakeWav(stereo));
    CliResult result = Run({stereoInput.string(), P("stereo-out.wav")});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, Line(stereoInput.string(), "Input WAV file: Input WAV file is stereo, we will use only "
                                                     "one channel to generate output file."));

    // A refused input: the output is not even created.
    const auto bad = dir.Write("bad.wav", Bytes(2000, 'x'));
    result = Run({bad.string(), P("bad-out.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(bad.string(), "Input WAV file error: RIFF header field not found. Are you sure that "
                                             "this is a WAV file?"));
    EXPECT_FALSE(fs::exists(dir / "bad-out.wav"));

    // Open errors add the system's reason.
    result = Run({"-q", P("missing.wav"), P("out.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(P("missing.wav"), "Input WAV file error: File open error (No such file or directory)"));
    const auto good = Mono("good.wav", {0});
    result = Run({"-q", good.string(), P("missing/out.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(P("missing/out.wav"), "Output WAV file error: File open error (No such file or directory)"));

    // A float the mapping cannot take stops the run; whatever had the
    // output's name stays as it was, and the log says the output was not
    // written. A 32-bit integer file is read as float and can hit it too.
    WavLayout nan;
    nan.BitsPerSample = 32;
    nan.Samples = FloatSamples({0.0f, std::numeric_limits<float>::quiet_NaN()});
    const auto nanInput = dir.Write("nan.wav", MakeWav(nan));
    const Bytes earlier = Concat(ExpectedHeader(1), {200});
    dir.Write("nan-out.wav", earlier);
    result = Run({nanInput.string(), P("nan-out.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(nanInput.string(), "VORN WAV file converter: Invalid floating point operation"));
    EXPECT_TRUE(result.Out.ends_with("Output file opened successfully.\nOutput file not written.\n")) << result.Out;
    EXPECT_EQ(ReadFile(dir / "nan-out.wav"), earlier);
    result = Run({"-q", nanInput.string(), P("nan-new.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_FALSE(fs::exists(dir / "nan-new.wav"));
}

// Samples beyond full scale keep their defined (wrapped) bytes, but the
// command line counts them and points to the mode that clips.
TEST_F(CliTest, FloatsBeyondFullScaleAreNamed) {
    WavLayout loud;
    loud.BitsPerSample = 32;
    loud.Samples = FloatSamples({1.3f, 0.5f, -1.01f, 1.0f});
    const auto input = dir.Write("loud.wav", MakeWav(loud));
    const CliResult result = Run({"-q", input.string(), P("out.wav")});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, Line(input.string(), "warning: 2 samples beyond full scale wrapped around (loud clicks); "
                                               "-R clips them instead"));
    EXPECT_EQ(ReadFile(dir / "out.wav"), Concat(ExpectedHeader(4), {37, 191, 0, 255}));
}

TEST_F(CliTest, ConvertsABatchAndGoesOnPastARefusedFile) {
    fs::create_directory(dir / "out");
    const auto good1 = Mono("one.wav", {256});
    const auto bad = dir.Write("two.wav", Bytes(10, 0));
    const auto good2 = Mono("three.wav", {-256});
    const CliResult result = Run({"-q", "--out-dir", P("out"), good1.string(), bad.string(), good2.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(bad.string(), "Input WAV file error: File too short. Are you sure that this is a WAV file?"));
    EXPECT_EQ(ReadFile(dir / "out" / "one.wav"), Concat(ExpectedHeader(1), {129}));
    EXPECT_EQ(ReadFile(dir / "out" / "three.wav"), Concat(ExpectedHeader(1), {127}));
    EXPECT_FALSE(fs::exists(dir / "out" / "two.wav"));
}

// A batch works out every output first: none may be an input of the batch,
// in either order, whether the input comes before or after.
TEST_F(CliTest, ABatchNeverWritesItsOwnInputs) {
    const Bytes recordingA = MonoWav(Int16Samples({1000, 2000}));
    const Bytes recordingB = MonoWav(Int16Samples({-1000}));
    for (const bool aFirst : {true, false}) {
        SCOPED_TRACE(aFirst ? "A/x.wav first" : "B/x.wav first");
        fs::create_directories(dir / "A");
        fs::create_directories(dir / "B");
        dir.Write("A/x.wav", recordingA);
        dir.Write("B/x.wav", recordingB);
        Arguments arguments{"-q", "-d", P("A")};
        if (aFirst) arguments.insert(arguments.end(), {P("A/x.wav"), P("B/x.wav")});
        else arguments.insert(arguments.end(), {P("B/x.wav"), P("A/x.wav")});
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.Status, 1);
        const std::string sameA = Line(P("A/x.wav"), "Output WAV file error: Output file must differ from the input file.");
        const std::string sameB = Line(P("B/x.wav"), "Output WAV file error: Output file must differ from the input file.");
        EXPECT_EQ(result.Err, aFirst ? sameA + sameB : sameB + sameA);
        EXPECT_EQ(ReadFile(dir / "A" / "x.wav"), recordingA);
        EXPECT_EQ(ReadFile(dir / "B" / "x.wav"), recordingB);
    }
}

TEST_F(CliTest, TwoInputsNeverShareAnOutput) {
    const auto a = Mono("A/x.wav", {256});
    const auto b = Mono("B/x.wav", {-256});
    fs::create_directory(dir / "out");
    const CliResult result = Run({"-q", "-d", P("out"), a.string(), b.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(b.string(), "not converted: its output " + (dir / "out" / "x.wav").string() +
                                               " is the output of " + a.string() + " in this batch"));
    EXPECT_EQ(ReadFile(dir / "out" / "x.wav"), Concat(ExpectedHeader(1), {129}));

    // The same file twice is converted once, and that is no failure.
    fs::remove(dir / "out" / "x.wav");
    const CliResult twice = Run({"-d", P("out"), a.string(), (dir / "A" / "." / "x.wav").string()});
    EXPECT_EQ(twice.Status, 0);
    EXPECT_EQ(twice.Err, "");
    EXPECT_EQ(twice.Out.find("Input file opened successfully."), twice.Out.rfind("Input file opened successfully."));
    EXPECT_EQ(ReadFile(dir / "out" / "x.wav"), Concat(ExpectedHeader(1), {129}));
}

// Windows and FAT or exFAT media take names that differ only in letter case
// for one file: such outputs of one run never land on one file, and such an
// output is never one of the inputs, whatever the file system below.
TEST_F(CliTest, NamesThatDifferOnlyInCaseAreOneFile) {
    const auto a = Mono("d1/Prompt.wav", {256});
    const auto b = Mono("d2/prompt.wav", {-256});
    fs::create_directory(dir / "out");
    CliResult result = Run({"-q", "-d", P("out"), a.string(), b.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(b.string(), "not converted: its output " + (dir / "out" / "prompt.wav").string() +
                                               " is the output of " + a.string() + " in this batch"));
    EXPECT_EQ(ReadFile(dir / "out" / "Prompt.wav"), Concat(ExpectedHeader(1), {129}));

    const Bytes recording = MonoWav(Int16Samples({1000}));
    const auto input = dir.Write("In.wav", recording);
    result = Run({"-q", input.string(), P("IN.WAV")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(input.string(), "Output WAV file error: Output file must differ from the input file."));
    EXPECT_EQ(ReadFile(input), recording);
}

TEST_F(CliTest, NoClobberLeavesAnExistingOutputAlone) {
    const auto input = Mono("in.wav", {256});
    const auto existing = dir.Write("out.wav", Bytes(100, 7));
    CliResult result = Run({"-q", "-n", input.string(), existing.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(input.string(), "not converted: " + existing.string() + " already exists"));
    EXPECT_EQ(ReadFile(existing), Bytes(100, 7));

    // In a batch, the others still go.
    fs::create_directory(dir / "out");
    dir.Write("out/in.wav", Bytes(5, 1));
    const auto other = Mono("other.wav", {-256});
    result = Run({"--no-clobber", "-q", "-d", P("out"), input.string(), other.string()});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(ReadFile(dir / "out" / "in.wav"), Bytes(5, 1));
    EXPECT_EQ(ReadFile(dir / "out" / "other.wav"), Concat(ExpectedHeader(1), {127}));
}

TEST_F(CliTest, SamplesMadeUpAsSilenceAreNamed) {
    // The header declares 4000 bytes, the file ends after 980 of them: 1510
    // samples are made up as silence, as the window makes them.
    WavLayout shortFile;
    shortFile.Samples = Bytes(980, 0);
    shortFile.DeclaredDataLength = 4000;
    const auto input = dir.Write("short.wav", MakeWav(shortFile));
    CliResult result = Run({"-q", input.string(), P("out.wav")});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, Line(input.string(), "warning: 1510 samples made up as silence: the file ends before the "
                                               "length its header declares"));
    EXPECT_EQ(fs::file_size(dir / "out.wav"), 44u + 2000u);

}

// Beyond 4 GiB of data with the "unknown length" marker: what a header cannot
// describe is left out, and said so (a sparse file; the output folder is
// missing, so nothing is converted).
TEST_F(CliTest, SamplesBeyondWhatAHeaderCanDescribeAreNamed) {
    WavLayout huge;
    huge.DeclaredDataLength = 0xFFFFFFFF;
    const auto hugeInput = dir.Write("huge.wav", MakeWav(huge));
    fs::resize_file(hugeInput, 44 + (std::uint64_t{1} << 32) + 101);
    const CliResult result = Run({"-q", hugeInput.string(), P("missing/out.wav")});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, Line(hugeInput.string(), "warning: 51 samples left out: the file holds more than a WAV "
                                                   "header can describe") +
                              Line(P("missing/out.wav"), "Output WAV file error: File open error (No such file or directory)"));
}

TEST_F(CliTest, TakesTheGnuOptionForms) {
    const auto input = Mono("in.wav", {256});
    fs::create_directory(dir / "out");
    const Arguments forms[] = {
        {"--out-dir=" + P("out"), input.string()},  // long option with =
        {"-d" + P("out"), input.string()},          // short option with its value attached
        {"-qd", P("out"), input.string()},          // grouped short options
        {input.string(), "-d", P("out")},           // options after the files
    };
    for (const Arguments& arguments : forms) {
        SCOPED_TRACE(arguments[0]);
        fs::remove(dir / "out" / "in.wav");
        const CliResult result = Run(arguments);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(ReadFile(dir / "out" / "in.wav"), Concat(ExpectedHeader(1), {129}));
    }
    // "--" ends the options: a file name may start with a dash.
    const auto dashed = Mono("-dashed.wav", {-256});
    fs::current_path(dir.Path());
    const CliResult result = Run({"-q", "--", "-dashed.wav", "-out.wav"});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFile(dir / "-out.wav"), Concat(ExpectedHeader(1), {127}));
    fs::current_path(fs::temp_directory_path());
}

// Names outside ASCII reach the files and come back on the console intact.
TEST_F(CliTest, NamesOutsideAsciiStayIntact) {
    const std::string name = "Gr\xC3\xBC\xC3\x9F" "e-\xE8\x88\xAA.wav";  // "Grüße-航.wav"
    const fs::path input = dir.Path() / PathFromUtf8(name);
    {
        const Bytes bytes = MonoWav(Int16Samples({256}));
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    const std::string inputName = (dir.Path() / "").string() + name;
    fs::create_directory(dir / "out");
    CliResult result = Run({"-q", "-d", P("out"), inputName});
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_EQ(ReadFile(dir.Path() / "out" / PathFromUtf8(name)), Concat(ExpectedHeader(1), {129}));
    result = Run({"-q", "-n", "-d", P("out"), inputName});
    EXPECT_EQ(result.Err, Line(inputName, "not converted: " + (dir / "out").string() + std::string(1, fs::path::preferred_separator) + name + " already exists"));
}

// A name is shown as a shell would need it typed: never raw, so that escape
// sequences cannot take over the terminal and a line break cannot forge a
// line of its own.
TEST_F(CliTest, NamesAreQuotedOnTheConsole) {
    struct Case {
        std::string Name;
        std::string Shown;
    };
    std::vector<Case> cases = {
        {"plain-name_1.wav", "plain-name_1.wav"},
        {"two words.wav", "'two words.wav'"},
        {"it's.wav", "'it'\\''s.wav'"},
        {"a\nvorn-wav-convert: fake.wav: ready", "'a'$'\\n''vorn-wav-convert: fake.wav: ready'"},
        {"\x1b[2Jclear.wav", "$'\\033''[2Jclear.wav'"},
        {"Gr\xC3\xBC\xC3\x9F" "e.wav", "Gr\xC3\xBC\xC3\x9F" "e.wav"},  // UTF-8 letters are letters
    };
#ifndef _WIN32
    // POSIX names are bytes, not always UTF-8 (Windows hands over UTF-16).
    cases.push_back({"bad\xff.wav", "'bad'$'\\377''.wav'"});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Shown);
        const CliResult check = Run({"--check", c.Name});
        EXPECT_EQ(check.Out, c.Shown + ": not ready: cannot be opened\n");
        const CliResult convert = Run({"-q", c.Name, P("out.wav")});
        EXPECT_EQ(convert.Err.substr(0, convert.Err.find(": Input WAV file error")), "vorn-wav-convert: " + c.Shown);
    }
}

// Promised by --help: the temporary file beside the output, and what a
// failed run leaves.
TEST_F(CliTest, HelpPromisesWhatTheRunsKeep) {
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    // Each promise has its test: tests/robustness/CliFaultTest.cpp (the disk,
    // a file made anew, a link, standard output), tests/StagedOutputTest.cpp
    // and tests/robustness/exfat.sh (letters folded beyond ASCII).
    for (const char* promise :
         {"interrupted or\nfailed run", "leaves any earlier file of that name as it was", "is on the disk",
          "meanwhile,\nor is made anew there, is never replaced", "symbolic link\nstays one",
          "differ only in letter case", "beyond ASCII", "when an OUTPUT is\nstandard output", "quoted as a shell"}) {
        EXPECT_NE(help.Out.find(promise), std::string::npos) << promise;
    }
}

#ifdef _WIN32
// Neither cmd.exe nor PowerShell expands patterns; the program does, as a
// Unix shell would.
TEST_F(CliTest, PatternsAreExpandedAsAUnixShellWould) {
    Mono("b.wav", {0});
    Mono("a.wav", {0});
    Mono("c.txt", {0});
    Mono(".hidden.wav", {0});
    const Arguments expanded = cli::ExpandWildcards({"-q", "-d", P("out"), P("*.wav"), P("?.txt"), P("none*.wav")});
    EXPECT_EQ(expanded, (Arguments{"-q", "-d", P("out"), P("a.wav"), P("b.wav"), P("c.txt"), P("none*.wav")}));
}
#endif

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    struct Case {
        Arguments Given;
        std::string Problem;
    };
    const Case cases[] = {
        {{}, "expected an INPUT and an OUTPUT file"},
        {{"only-one.wav"}, "expected an INPUT and an OUTPUT file"},
        {{"a.wav", "b.wav", "c.wav"}, "expected an INPUT and an OUTPUT file"},
        {{"-d"}, "option -d/--out-dir needs an argument"},
        {{"a.wav", "--out-dir"}, "option -d/--out-dir needs an argument"},
        {{"-d", "somewhere"}, "expected at least one INPUT file"},
        {{"--bogus", "a", "b"}, "unknown option --bogus"},
        {{"-x", "a", "b"}, "unknown option -x"},
        // An unset variable in `-d "$OUTDIR"` must not mean the current folder.
        {{"-d", "", "a.wav"}, "the output folder must not be empty"},
        {{"--out-dir=", "a.wav"}, "the output folder must not be empty"},
        // Nor may an unset "$OUT" be a name the system makes something of.
        {{"a.wav", ""}, "a file name must not be empty"},
        {{"", "b.wav"}, "a file name must not be empty"},
        {{"-d", "out", "a.wav", ""}, "a file name must not be empty"},
        {{"--check", ""}, "a file name must not be empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Problem);
        const CliResult result = Run(c.Given);
        EXPECT_EQ(result.Status, 2);
        // The problem and where to look, not forty lines of help that would
        // scroll it away.
        EXPECT_EQ(result.Err, "vorn-wav-convert: " + c.Problem +
                                  "\nTry 'vorn-wav-convert --help' for more information.\n");
        EXPECT_EQ(result.Out, "");
    }
    EXPECT_EQ(Run({"--version"}).Out, "vorn-wav-convert " VORN_VERSION "\n");
    EXPECT_FALSE(fs::exists(dir / "b.wav"));
    const CliResult help = Run({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_NE(help.Out.find("--no-clobber"), std::string::npos);
}

#ifndef _WIN32
// What cannot be written to standard output is a failure, as with every GNU
// tool: the help, the readiness lines and the log.
TEST_F(CliTest, AStandardOutputThatCannotBeWrittenFails) {
    const auto input = Mono("in.wav", {256});
    const Arguments runs[] = {{"--help"}, {"--version"}, {"--check", input.string()}, {input.string(), P("out.wav")}};
    for (const Arguments& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        std::FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        const auto errPath = dir / "stderr.txt";
        std::FILE* err = std::fopen(errPath.string().c_str(), "wb");
        const int status = cli::RunCommandLine(arguments, cli::Console{full, err, false});
        std::fclose(full);
        std::fclose(err);
        EXPECT_EQ(status, 1);
        // With the reason where the last flush tells it.
        const std::string text = ReadText(errPath);
        EXPECT_TRUE(text.ends_with("vorn-wav-convert: write error: No space left on device\n") ||
                    text.ends_with("vorn-wav-convert: write error\n"))
            << text;
    }
}

#endif

#ifndef _WIN32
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
bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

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
        const CliResult result = Run({"-q", in.string(), out.string()});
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

#endif

}  // namespace
}  // namespace vorn::test
