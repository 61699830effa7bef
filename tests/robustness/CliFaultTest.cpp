// Faults through the command-line converter: a full disk, and inputs it must
// refuse without hanging, alone and inside a batch.
#ifndef _WIN32
#include <unistd.h>

#include "support/CliRunner.h"
#endif

#include "robustness/Fault.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
class CliFaultTest : public ::testing::Test {
protected:
    CliResult Run(const std::string& arguments, const std::string& asUser = "") {
        return RunCli(dir.Path(), arguments, asUser);
    }

    fs::path MonoInput(std::string_view name, std::size_t samples) {
        WavLayout layout;
        layout.Samples = Ramp16(samples);
        return dir.Write(name, MakeWav(layout));
    }

    TempDir dir;
};

TEST_F(CliFaultTest, AFullDiskEndsWithTheWriteErrorAndStatusOne) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Larger than the stream's buffer (fails while converting) and tiny (fails
    // only at the final flush).
    for (const std::size_t samples : {std::size_t{600000}, std::size_t{10}}) {
        SCOPED_TRACE(samples);
        const CliResult result = Run(Quote(MonoInput("in.wav", samples)) + " /dev/full");
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Err, "Output WAV file error: File write error\n");
        const std::string tail = "Data len: " + std::to_string(2 * samples) +
                                 "\nInput file opened successfully.\nOutput file opened successfully.\n";
        ASSERT_GE(result.Out.size(), tail.size());
        EXPECT_EQ(result.Out.substr(result.Out.size() - tail.size()), tail);
    }
}

TEST_F(CliFaultTest, InputsThatCannotBeReadEndWithTheOpenErrorAndStatusOne) {
    fs::create_directory(dir / "folder.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    fs::create_symlink(dir / "missing.wav", dir / "broken.wav");
    for (const char* name : {"folder.wav", "fifo.wav", "broken.wav"}) {
        SCOPED_TRACE(name);
        const CliResult result = Run(Quote(dir / name) + " " + Quote(dir / "out.wav"));
        EXPECT_EQ(result.Status, 1);
        EXPECT_EQ(result.Out, "");
        EXPECT_EQ(result.Err, "Input WAV file error: File open error\n");
        EXPECT_FALSE(fs::exists(dir / "out.wav"));  // only an accepted input creates the output
    }
}

TEST_F(CliFaultTest, ABatchGoesOnPastInputsThatCannotBeRead) {
    fs::create_directory(dir / "out");
    fs::create_directory(dir / "folder.wav");
    ASSERT_EQ(::mkfifo((dir / "fifo.wav").c_str(), 0600), 0);
    const auto first = MonoInput("first.wav", 3000);
    const auto last = MonoInput("last.wav", 5);
    const CliResult result = Run("-q -d " + Quote(dir / "out") + " " + Quote(first) + " " + Quote(dir / "folder.wav") +
                              " " + Quote(dir / "fifo.wav") + " " + Quote(last));
    EXPECT_EQ(result.Status, 1);
    const auto refused = [&](const char* name) {
        return "Input WAV file error: File open error\nvorn-wav-convert: " + (dir / name).string() + ": not converted\n";
    };
    EXPECT_EQ(result.Err, refused("folder.wav") + refused("fifo.wav"));
    EXPECT_EQ(ReadFile(dir / "out" / "first.wav"), Concat(ExpectedHeader(3000), MapRamp16(3000)));
    EXPECT_EQ(ReadFile(dir / "out" / "last.wav"), Concat(ExpectedHeader(5), MapRamp16(5)));
    EXPECT_FALSE(fs::exists(dir / "out" / "folder.wav"));
    EXPECT_FALSE(fs::exists(dir / "out" / "fifo.wav"));
}

// Permission bits do not bind root, and CI runs as root: there the converter
// runs as the unprivileged "nobody", which they do bind.
TEST_F(CliFaultTest, PermissionsOfTheUserAreHonoured) {
    const std::string asUser = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    fs::permissions(dir.Path(), fs::perms::all);  // let the other user reach the files
    const auto readable = MonoInput("readable.wav", 10);
    const auto unreadable = MonoInput("unreadable.wav", 10);
    fs::permissions(unreadable, fs::perms::owner_write);
    CliResult result = Run(Quote(unreadable) + " " + Quote(dir / "out.wav"), asUser);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "Input WAV file error: File open error\n");

    // A file the user may read but not write is not emptied.
    const auto readOnly = MonoInput("read-only.wav", 20);
    const Bytes before = ReadFile(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    result = Run("-q " + Quote(readable) + " " + Quote(readOnly), asUser);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "Output WAV file error: File open error\n");
    EXPECT_EQ(ReadFile(readOnly), before);
}
#endif

}  // namespace
}  // namespace vorn::test
