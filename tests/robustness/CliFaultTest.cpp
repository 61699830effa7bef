// Faults through the command-line converter, run as a program: a full disk,
// inputs it must refuse without hanging, closed standard descriptors, and
// outputs whose run is cut short by a signal or a failed write.
#ifndef _WIN32
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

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
        EXPECT_EQ(result.Err, "vorn-wav-convert: /dev/full: Output WAV file error: File write error (No space left on device)\n");
        const std::string tail = "Data len: " + std::to_string(2 * samples) +
                                 "\nInput file opened successfully.\nOutput file opened successfully.\n"
                                 "Output file not written.\n";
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
        EXPECT_EQ(result.Err.rfind("vorn-wav-convert: " + (dir / name).string() + ": Input WAV file error: File open error", 0), 0u)
            << result.Err;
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
        return "vorn-wav-convert: " + (dir / name).string() + ": Input WAV file error: File open error";
    };
    EXPECT_EQ(result.Err, refused("folder.wav") + " (Is a directory)\n" + refused("fifo.wav") + "\n");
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
    EXPECT_EQ(result.Err, "vorn-wav-convert: " + unreadable.string() + ": Input WAV file error: File open error (Permission denied)\n");

    // A file the user may read but not write is not emptied.
    const auto readOnly = MonoInput("read-only.wav", 20);
    const Bytes before = ReadFile(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    result = Run("-q " + Quote(readable) + " " + Quote(readOnly), asUser);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vorn-wav-convert: " + readOnly.string() + ": Output WAV file error: File open error (Permission denied)\n");
    EXPECT_EQ(ReadFile(readOnly), before);

    // Nor is a file in a folder the user may not write, though a rename
    // there would need only the folder.
    fs::create_directory(dir / "locked");
    const auto inLocked = dir.Write("locked/out.wav", Bytes(10, 3));
    fs::permissions(inLocked, fs::perms::all);
    fs::permissions(dir / "locked", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    result = Run("-q " + Quote(readable) + " " + Quote(inLocked), asUser);
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vorn-wav-convert: " + inLocked.string() + ": Output WAV file error: File open error (Permission denied)\n");
    EXPECT_EQ(ReadFile(inLocked), Bytes(10, 3));
}

TEST_F(CliFaultTest, ClosedStandardDescriptorsNeverBecomeTheOutput) {
    const auto input = MonoInput("in.wav", 100);
    const std::string command = "'" + std::string(VORN_CLI_PATH) + "' " + Quote(input) + " " + Quote(dir / "out.wav") +
                                " <&- >&- 2>&-";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(ReadFile(dir / "out.wav"), Concat(ExpectedHeader(100), MapRamp16(100)));
}

// A file that was under the output name before a run that did not end as the
// window's run would leave it: it must still be there, whole, and nothing
// else may be left beside it.
class InterruptedOutputTest : public CliFaultTest {
protected:
    void SetUp() override {
        fs::create_directories(dir / "out");
        previous = dir.Write("out/out.wav", Bytes(3000, 0x5A));
    }

    void ExpectPreviousFileOnly() {
        EXPECT_EQ(ReadFile(previous), Bytes(3000, 0x5A));
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
    }

    // True when a temporary file stands beside the output.
    bool TemporaryExists() {
        for (const auto& entry : fs::directory_iterator(dir / "out")) {
            if (entry.path().filename() != "out.wav") return true;
        }
        return false;
    }

    fs::path previous;
};

TEST_F(InterruptedOutputTest, ASignalLeavesTheEarlierFileUntouched) {
    // 512 MiB of sparse samples: the run takes long enough to be caught.
    WavLayout layout;
    layout.DeclaredDataLength = 0x20000000;
    const auto input = dir.Write("in.wav", MakeWav(layout));
    fs::resize_file(input, 44 + std::uint64_t{0x20000000});
    fs::create_directories(dir / "out");
    // Every signal that ends the process by default and can be caught.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                             SIGVTALRM, SIGPROF, SIGRTMIN}) {
        SCOPED_TRACE(signal);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(VORN_CLI_PATH, VORN_CLI_PATH, "-q", input.c_str(), previous.c_str(), nullptr);
            ::_exit(127);
        }
        // Wait until the run is under way (its temporary file is there), or
        // at most five seconds.
        for (int i = 0; i < 5000 && !TemporaryExists(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ::kill(child, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
        ExpectPreviousFileOnly();
    }
}

// The renamed temporary file gets the permissions a direct write would give:
// the umask's for a new output, the old file's own for one it replaces.
TEST_F(InterruptedOutputTest, OutputsGetThePermissionsADirectWriteWouldGive) {
    const auto input = MonoInput("in.wav", 10);
    fs::permissions(previous, fs::perms::owner_read | fs::perms::owner_write);
    const std::string command = "umask 027; '" + std::string(VORN_CLI_PATH) + "' -q " + Quote(input) + " " +
                                Quote(previous) + " && '" + std::string(VORN_CLI_PATH) + "' -q " + Quote(input) +
                                " " + Quote(dir / "out" / "new.wav");
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(fs::status(previous).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir / "out" / "new.wav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(ReadFile(previous), Concat(ExpectedHeader(10), MapRamp16(10)));
}

TEST_F(InterruptedOutputTest, AFailedWriteLeavesTheEarlierFileUntouched) {
    const auto input = MonoInput("in.wav", 20000);
    // Files of this process may grow to 10 KiB only; past that a write fails
    // (EFBIG), whether the caller ignored SIGXFSZ or left it at its default
    // (which would kill the process mid-write).
    for (const std::string trap : {"trap '' XFSZ; ", ""}) {
        SCOPED_TRACE(trap);
        const std::string command = "ulimit -f 20; " + trap + "exec '" + std::string(VORN_CLI_PATH) + "' -q " +
                                    Quote(input) + " " + Quote(previous) + " 2>" + Quote(dir / "stderr.txt");
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_EQ(ReadText(dir / "stderr.txt"), "vorn-wav-convert: " + previous.string() +
                                                    ": Output WAV file error: File write error (File too large)\n");
        ExpectPreviousFileOnly();
    }
}
#endif

}  // namespace
}  // namespace vorn::test
