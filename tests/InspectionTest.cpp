/*
 * Checks what inspecting an input WAV file does to the host and to the converter's state. The
 * rejection and acceptance tests build a small file in memory by altering a default layout, pass
 * it through Inspect, then compare notices, log, progress calls and the recorded data position
 * with exact expectations. The tables pin both edges of each search limit, such as a fmt tag at
 * offset 511 against one at 512. Later tests cover data lengths from 2^31 on, a second input after
 * a first, and the release of file descriptors. The length rule is also tested straight on
 * InspectHeader, where a size of over 4 GiB is just a number.
 */
#include <filesystem>
#include <string>
#include <vector>

#include "Inspection.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

using Lines = std::vector<std::string>;

// The default layout is the accepted baseline: format chunk of 16 bytes, code 1, one channel,
// 16000 Hz, block align 2, 16 bits. Each case changes just the fields it is about.
WavLayout Mono16() { return WavLayout{}; }

// Takes the layout by value and hands that copy to the callable by reference, so one expression
// can yield an altered layout while the caller's own stays as it was.
WavLayout With(WavLayout layout, auto change) {
    change(layout);
    return layout;
}

// The six lines come in the order in which inspection logs them. Whole logs are compared, so a
// change of wording or order there has to be made here too.
Lines FieldLines(std::uint32_t chunkSize, std::uint16_t code, std::uint16_t channels, std::uint32_t rate,
                 std::uint16_t align, std::uint16_t bits) {
    return {"Chunk size: " + std::to_string(chunkSize),   "Compression code: " + std::to_string(code),
            "Number of channels: " + std::to_string(channels), "Sample rate: " + std::to_string(rate),
            "Block align: " + std::to_string(align),      "Bits per sample: " + std::to_string(bits)};
}

// Expected when an input is turned down before its format fields are logged: too short, no RIFF
// tag, no fmt tag in reach, or not opened at all.
const Lines kUntouchedLog{""};

// A file whose first bytes are `prefix`, padded with zeros to 1024 bytes.
Bytes Padded(Bytes prefix, std::size_t size = 1024) {
    // A prefix longer than the size would be cut off here, so it must fit. The default of 1024 is
    // the smallest length accepted: the tables refuse 1023 bytes and take 1024.
    prefix.resize(size, 0);
    return prefix;
}

// One refused file with the exact notice text and the complete log it must leave. The log shows
// how far inspection got: untouched up to the fmt search, six field lines once the format has been
// read.
struct RejectCase {
    const char* Name;
    Bytes File;
    std::string Notice;
    Lines Log;
};

std::vector<RejectCase> RejectCases() {
    const std::string tooShort = "File too short. Are you sure that this is a WAV file?";
    const std::string noRiff = "RIFF header field not found. Are you sure that this is a WAV file?";
    const std::string noFmt = "fmt header field not found. Unsupported WAV file format?";
    const std::string badRate = "Sample rate must be equal 16000Hz for proper conversion.";
    const std::string badBits = "Only 8 bit unsigned, 16 bit unsigned and 32 bit float sample formats are supported.";
    Bytes riffx = MakeWav(Mono16());
    riffx[3] = 'X';
    Bytes lowerRiff = MakeWav(Mono16());
    lowerRiff[0] = 'r';
    // 12 bytes of RIFF header, 8 of chunk header and 492 of junk make 512, so the next chunk
    // starts one byte past the last offset searched.
    Bytes fmtAt512 = Padded(Concat({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, Chunk("JUNK", Bytes(492, 0))));
    const Bytes fmt = Chunk("fmt ", Bytes(16, 0));
    // Inserting moves the zero padding back rather than overwriting it, so the file grows by the
    // 24 bytes of the fmt chunk to 1048 and stays clear of the length check.
    fmtAt512.insert(fmtAt512.begin() + 512, fmt.begin(), fmt.end());
    Bytes noDataTag = MakeWav(Mono16());
    // The data tag follows 12 bytes of RIFF header and 24 of fmt chunk, hence index 36. One
    // capital letter is enough to hide it, as the tag match respects case.
    noDataTag[36] = 'D';
    // Some cases fix which complaint comes first. With no channels and 8 bits, the missing
    // channels are reported, not the claim that the file is already in the output format; its
    // block align stays 2 because just the bits and channels were changed.
    return {
        {"1023 bytes", MakeWav(With(Mono16(), [](WavLayout& s) { s.MinimumFileSize = 1023; })), tooShort,
         kUntouchedLog},
        {"empty file", {}, tooShort, kUntouchedLog},
        {"big-endian RIFX", riffx, noRiff, kUntouchedLog},
        {"lower-case riff", lowerRiff, noRiff, kUntouchedLog},
        {"fmt tag at offset 512", fmtAt512, noFmt, kUntouchedLog},
        {"sample rate 16001", MakeWav(With(Mono16(), [](WavLayout& s) { s.SampleRate = 16001; })), badRate,
         FieldLines(16, 1, 1, 16001, 2, 16)},
        {"sample rate 44100", MakeWav(With(Mono16(), [](WavLayout& s) { s.SampleRate = 44100; })), badRate,
         FieldLines(16, 1, 1, 44100, 2, 16)},
        {"24-bit", MakeWav(With(Mono16(), [](WavLayout& s) { s.BitsPerSample = 24; s.BlockAlign = 3; })), badBits,
         FieldLines(16, 1, 1, 16000, 3, 24)},
        {"8-bit mono", MakeWav(With(Mono16(), [](WavLayout& s) { s.BitsPerSample = 8; s.BlockAlign = 1; })),
         "It looks like the file is already 16kHz/8bit/1channel format.", FieldLines(16, 1, 1, 16000, 1, 8)},
        {"three channels", MakeWav(With(Mono16(), [](WavLayout& s) { s.Channels = 3; s.BlockAlign = 6; })),
         "Input WAV file uses more than 2 channels. Only mono and stereo WAV files are supported.",
         FieldLines(16, 1, 3, 16000, 6, 16)},
        {"no channels, 16-bit", MakeWav(With(Mono16(), [](WavLayout& s) { s.Channels = 0; })),
         "Input WAV file has no channels. Only mono and stereo WAV files are supported.",
         FieldLines(16, 1, 0, 16000, 2, 16)},
        {"no channels, 8-bit", MakeWav(With(Mono16(), [](WavLayout& s) { s.Channels = 0; s.BitsPerSample = 8; })),
         "Input WAV file has no channels. Only mono and stereo WAV files are supported.",
         FieldLines(16, 1, 0, 16000, 2, 8)},
        {"no data tag in the first 512 bytes", noDataTag, "data header field not found. Unsupported WAV file format?",
         FieldLines(16, 1, 1, 16000, 2, 16)},
    };
}

// GoogleTest builds a new fixture for each test, so host and state start afresh there. Loops
// inside one test share them, which is why those loops reset the host themselves.
class InspectionTest : public ConverterTest {};

TEST_F(InspectionTest, RejectsWithTheNoticeAndClosesTheInput) {
    for (const auto& c : RejectCases()) {
        SCOPED_TRACE(c.Name);
        // Notices, log and progress calls are compared as whole lists, so what an earlier case
        // left behind would make this one fail.
        host = ScriptedHost{};
        // Starting from true makes the check below prove that a rejection clears the flag, not
        // merely that nothing set it.
        state.InputReady = true;  // left from an earlier input
        Inspect(c.File);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{c.Notice, "Input WAV file error"}}));
        EXPECT_EQ(host.Log, c.Log);
        EXPECT_FALSE(state.InputReady);
        EXPECT_FALSE(state.InputFile.IsOpen());
        EXPECT_TRUE(host.ProgressCalls.empty());
    }
}

TEST_F(InspectionTest, AFileThatCannotBeOpenedIsRejected) {
    InspectPath(dir / "missing.wav");
    EXPECT_EQ(host.Notices, (std::vector<Notice>{{"File open error", "Input WAV file error"}}));
    EXPECT_EQ(host.Log, kUntouchedLog);
    EXPECT_FALSE(state.InputReady);
}

TEST_F(InspectionTest, AcceptsAMonoFileAndLogsItsFields) {
    // An odd length on purpose: 101 bytes hold 50 whole 16-bit samples, and the last byte is left
    // out of the output size.
    Inspect(MakeWav(With(Mono16(), [](WavLayout& s) { s.Samples = Bytes(101, 0); })));
    Lines expected = FieldLines(16, 1, 1, 16000, 2, 16);
    expected.insert(expected.end(),
                    {"Data field found.", "Data start: 44", "Data len: 101", "Input file opened successfully."});
    EXPECT_EQ(host.Log, expected);
    EXPECT_TRUE(host.Notices.empty());
    EXPECT_TRUE(state.InputReady);
    EXPECT_TRUE(state.InputFile.IsOpen());
    EXPECT_EQ(state.DataStart, 44u);
    EXPECT_EQ(state.DataLength, 101u);
    // The order counts as well: the range starts at 0 and the position is reset before the new
    // maximum is set.
    EXPECT_EQ(host.ProgressCalls, (Lines{"min 0", "position 0", "max 101"}));
    // The header of this input is prepared now: 50 samples.
    EXPECT_EQ(state.OutputDataHeader.DataSize, 50u);
    // 50 data bytes plus the 36 header bytes that the RIFF size counts.
    EXPECT_EQ(state.OutputRiffHeader.RiffSize, 86u);
}

// 8-bit stereo passes although 8-bit mono is refused as already converted, since one channel still
// has to be picked out.
TEST_F(InspectionTest, StereoShowsTheNoticeAndIsAccepted) {
    for (const std::uint16_t bits : {std::uint16_t{8}, std::uint16_t{16}, std::uint16_t{32}}) {
        SCOPED_TRACE(bits);
        host = ScriptedHost{};
        // Starts as true so that the check below also fails if the notice never reaches the
        // callback.
        bool readyDuringNotice = true;
        // Set after the host is replaced, as the assignment would drop it. It samples the flag
        // while the notice is showing: the input must not count as ready until the notice has
        // returned.
        host.OnNotice = [&](const Notice&) { readyDuringNotice = state.InputReady; };
        Inspect(MakeWav(With(Mono16(), [&](WavLayout& s) { s.Channels = 2; s.BitsPerSample = bits; })));
        EXPECT_EQ(host.Notices,
                  (std::vector<Notice>{{"Input WAV file is stereo, we will use only one channel to generate output file.",
                                        "Input WAV file"}}));
        EXPECT_FALSE(readyDuringNotice);
        EXPECT_TRUE(state.InputReady);
        EXPECT_EQ(host.Log.back(), "Input file opened successfully.");
    }
}

// DataStart is the file offset of the first data byte, just past the tag and its length;
// DataLength is the length read after the tag that won.
struct AcceptCase {
    const char* Name;
    Bytes File;
    std::uint32_t DataStart;
    std::uint32_t DataLength;
};

std::vector<AcceptCase> AcceptCases() {
    // fmt at the last offset searched, 511, with the only "data" inside the
    // junk before it: the data search starts at 0 and looks inside chunks.
    Bytes junk(491, 0);
    const std::string text = "data";
    // The junk body begins at offset 20, so this text lies at 120, its length at 124 and its data
    // at 128, as the case expects.
    std::copy(text.begin(), text.end(), junk.begin() + 100);
    // The lowest byte of the little-endian length; the three zeros after it complete the value 7.
    junk[104] = 7;
    Bytes fmtAt511 = Concat({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, Chunk("JUNK", junk));
    fmtAt511 = Padded(Concat(fmtAt511, Chunk("fmt ", [] {
                                 Bytes body;
                                 AppendU16(body, 1);
                                 AppendU16(body, 1);
                                 AppendU32(body, 16000);
                                 AppendU32(body, 32000);
                                 AppendU16(body, 2);
                                 AppendU16(body, 16);
                                 return body;
                             }())));
    // "data" as text in a LIST chunk comes first and wins.
    Bytes listWithData = Chunk("LIST", Bytes{'I', 'N', 'F', 'O', 'I', 'C', 'M', 'T', 8, 0, 0, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0});
    // An extension of 24 bytes moves the data from 44 to 68. Padding up to the minimum file size
    // does not count as data: the 1024-byte file still reports the 100 bytes it declares.
    return {
        {"exactly 1024 bytes", MakeWav(With(Mono16(), [](WavLayout& s) { s.Samples = Bytes(100, 1); })), 44, 100},
        {"form type is not examined", [] {
             Bytes file = MakeWav(Mono16());
             file[8] = 'X';
             return file;
         }(), 44, 0},
        {"32-bit with integer PCM code is taken as float",
         MakeWav(With(Mono16(), [](WavLayout& s) { s.BitsPerSample = 32; s.CompressionCode = 1; })), 44, 0},
        {"extended format chunk", MakeWav(With(Mono16(), [](WavLayout& s) { s.ExtensionSize = 24; })), 68, 0},
        {"fmt at offset 511, data inside a junk chunk", fmtAt511, 128, 7},
        {"data text inside a LIST chunk wins", MakeWav(With(Mono16(), [&](WavLayout& s) {
             // The LIST body starts at 44. Its text "data" is at 56 and is followed by the bytes
             // of a length of 4, so the data is taken to start at 64 and the real data chunk with
             // its 10 bytes is not reached.
             s.ChunksBeforeData = listWithData;
             s.Samples = Bytes(10, 0);
         })), 64, 4},
    };
}

TEST_F(InspectionTest, FindsTheTagsWhereverTheSearchMeetsThemFirst) {
    for (const auto& c : AcceptCases()) {
        SCOPED_TRACE(c.Name);
        host = ScriptedHost{};
        Inspect(c.File);
        EXPECT_TRUE(host.Notices.empty());
        EXPECT_TRUE(state.InputReady);
        EXPECT_EQ(state.DataStart, c.DataStart);
        EXPECT_EQ(state.DataLength, c.DataLength);
        EXPECT_EQ(host.Log.back(), "Input file opened successfully.");
    }
}

TEST_F(InspectionTest, AnUnknownLengthBecomesWhatTheFileHolds) {
    // The all-ones "unknown length" marker, and any length from 2^31 on.
    for (const std::uint32_t declared : {0xFFFFFFFFu, 0x80000000u}) {
        host = ScriptedHost{};
        Inspect(MakeWav(With(Mono16(), [&](WavLayout& s) {
            // With 2000 bytes the file is already longer than the minimum, so no padding is added
            // to what it holds after the header.
            s.Samples = Bytes(2000, 0);
            s.DeclaredDataLength = declared;
        })));
        EXPECT_EQ(state.DataLength, 2000u);
        // Index 8 follows the six field lines, "Data field found." and the data start.
        EXPECT_EQ(host.Log[8], "Data len: 2000");
        EXPECT_EQ(host.Max, 2000);
        EXPECT_EQ(state.OutputDataHeader.DataSize, 1000u);
    }
}

// The length rule from 2^31 on, on the first bytes and the size alone: a
// declared length stands when the file holds it, otherwise what the file
// holds does; the "unknown" marker always falls to what the file holds, and
// what lies beyond 4 GiB of data is counted as left out.
TEST(InspectHeaderTest, LengthsFrom2To31AreCheckedAgainstTheFile) {
    struct Case {
        const char* Name;
        std::uint16_t Channels;
        std::uint32_t Declared;
        std::uint64_t Held;  // bytes after the data header
        std::uint32_t DataLength;
        std::uint64_t Dropped;
    };
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    // Dropped samples are the difference between two counts of whole frames. In mono, 2^32 + 100
    // bytes hold 2147483698 frames and 0xFFFFFFFF bytes hold 2147483647, which leaves 51; halving
    // the 101 surplus bytes would give 50. In stereo the frames take 4 bytes and the difference is
    // 26.
    const Case cases[] = {
        {"below 2^31: taken at its word", 1, 0x7FFFFFFF, 2000, 0x7FFFFFFF, 0},
        {"2^31, the file holds less", 1, 0x80000000, 2000, 2000, 0},
        {"2^31, the file holds it and more", 1, 0x80000000, 0x80000000 + 100, 0x80000000, 0},
        {"3 GiB followed by a LIST chunk", 1, 0xC0000000, 0xC0000000ull + 200, 0xC0000000, 0},
        {"unknown marker, the file holds less", 1, 0xFFFFFFFF, 2000, 2000, 0},
        {"unknown marker, exactly 4 GiB - 1", 1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0},
        {"unknown marker beyond 4 GiB, mono", 1, 0xFFFFFFFF, k4GiB + 100, 0xFFFFFFFF, 51},
        {"unknown marker beyond 4 GiB, stereo", 2, 0xFFFFFFFF, k4GiB + 100, 0xFFFFFFFF, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        WavLayout layout = Mono16();
        layout.Channels = c.Channels;
        layout.DeclaredDataLength = c.Declared;
        const Bytes header = MakeWav(layout);
        // The size is passed apart from the bytes, so no case needs a file or a buffer of the
        // length it describes.
        const HeaderFacts facts = InspectHeader(std::as_bytes(std::span(header)), 44 + c.Held);
        EXPECT_FALSE(facts.Rejection.has_value());
        EXPECT_EQ(facts.DataStart, 44u);
        EXPECT_EQ(facts.DataLength, c.DataLength);
        EXPECT_EQ(facts.DroppedSamples, c.Dropped);
    }
}

// Sparse files: large on paper, nothing on disk.
TEST_F(InspectionTest, LargeFilesKeepTheProgressBarInRange) {
    const Bytes header = MakeWav(With(Mono16(), [](WavLayout& s) { s.DeclaredDataLength = 0xFFFFFFFF; }));
    const auto path = dir.Write("large.wav", header);
    // 4 GiB + 100: taken as 32 bits, its size would look like 100 bytes.
    std::filesystem::resize_file(path, (std::uint64_t{1} << 32) + 100);
    InspectPath(path);
    EXPECT_TRUE(host.Notices.empty());
    EXPECT_TRUE(state.InputReady);
    EXPECT_EQ(state.DataLength, 0xFFFFFFFFu);  // all it can hold of 4 GiB + 56
    // Offsets up to 44 + 2^32 - 1, halved twice to fit.
    EXPECT_EQ(host.ProgressCalls, (Lines{"min 0", "position 0", "max 1073741823"}));

    // A declared length just below 2^31 plus the data offset does not fit either.
    host = ScriptedHost{};
    // Below 2^31 the declared length is believed although this file is tiny. Adding 44 gives
    // 2147483676, just over 2147483647, so one halving is enough.
    Inspect(MakeWav(With(Mono16(), [](WavLayout& s) { s.DeclaredDataLength = 0x7FFFFFF0; })));
    EXPECT_EQ(state.DataLength, 0x7FFFFFF0u);
    EXPECT_EQ(host.ProgressCalls, (Lines{"min 0", "position 0", "max 1073741816"}));
}

// The output header is replaced when an input passes, not when one is merely tried. The size of an
// earlier input can therefore still stand there, and InputReady has to be checked before it is
// used.
TEST_F(InspectionTest, ARejectedSecondInputKeepsTheFirstHeaderButIsNotReady) {
    Inspect(MakeWav(With(Mono16(), [](WavLayout& s) { s.Samples = Bytes(101, 0); })));
    Inspect(MakeWav(With(Mono16(), [](WavLayout& s) { s.SampleRate = 44100; })), "second.wav");
    EXPECT_FALSE(state.InputReady);
    EXPECT_EQ(state.OutputDataHeader.DataSize, 50u);

    // One that passes replaces the header.
    Inspect(MakeWav(With(Mono16(), [](WavLayout& s) {
                s.BitsPerSample = 32;
                s.Channels = 2;
                // Frames of two 32-bit samples take 8 bytes, so 800 bytes give 100 output samples.
                s.Samples = Bytes(800, 0);
            })),
            "third.wav");
    EXPECT_EQ(state.OutputDataHeader.DataSize, 100u);
    EXPECT_EQ(state.OutputRiffHeader.RiffSize, 136u);
}

// Listing the folder opens a descriptor of its own, which is counted too. It is there in every
// call, so compare two results rather than rely on one.
std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(InspectionTest, ANewSelectionReleasesTheEarlierStream) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no /proc; under Wine it lists Wine's own descriptors";
#endif
    if (!std::filesystem::exists("/proc/self/fd")) GTEST_SKIP() << "no /proc to count descriptors";
    const std::size_t before = OpenDescriptors();
    // Three inputs in a row may add one descriptor in total; a stream left open by an earlier
    // selection would raise the count further.
    for (int i = 0; i < 3; ++i) Inspect(MakeWav(Mono16()), "input" + std::to_string(i) + ".wav");
    EXPECT_EQ(OpenDescriptors(), before + 1);
    SelectOutputTo(dir / "a.wav");
    SelectOutputTo(dir / "b.wav");
    // The output's two: the stream's, and the one its staging keeps to flush
    // the file to the medium before the commit.
    EXPECT_EQ(OpenDescriptors(), before + 3);
}

}  // namespace
}  // namespace vorn::test
