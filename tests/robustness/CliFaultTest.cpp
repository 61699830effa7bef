// Faults through the command-line converter, run as a program: a full disk,
// inputs it must refuse without hanging, closed standard descriptors, and
// outputs whose run is cut short by a signal or a failed write.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <algorithm>
#include <chrono>
#include <functional>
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

// The log lines never go into the output: an output that is standard output,
// by any of its names, gets the WAV alone, and the log goes to standard error.
TEST_F(CliFaultTest, AnOutputOnStandardOutputGetsNoLogLines) {
    const auto input = MonoInput("in.wav", 100);
    const Bytes expected = Concat(ExpectedHeader(100), MapRamp16(100));
    const std::string cli = "'" + std::string(VORN_CLI_PATH) + "' ";
    struct Case {
        const char* What;
        std::string Command;
    };
    const auto out = dir / "out.wav";
    const auto err = dir / "err.txt";
    const Case cases[] = {
        {"/dev/stdout into a pipe", cli + Quote(input) + " /dev/stdout 2>" + Quote(err) + " | cat >" + Quote(out)},
        {"/proc/self/fd/1 into a pipe", cli + Quote(input) + " /proc/self/fd/1 2>" + Quote(err) + " | cat >" + Quote(out)},
        {"/dev/stdout into a file", cli + Quote(input) + " /dev/stdout 2>" + Quote(err) + " >" + Quote(out)},
        {"the file's own name", cli + Quote(input) + " " + Quote(out) + " 2>" + Quote(err) + " >" + Quote(out)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (std::string(c.What).find("/proc") != std::string::npos && !fs::exists("/proc/self/fd/1")) continue;
        fs::remove(out);
        const int status = std::system(c.Command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(ReadFile(out), expected);
        const std::string log = ReadText(err);
        EXPECT_NE(log.find("Input file opened successfully.\nOutput file opened successfully.\n"), std::string::npos)
            << log;
    }
    // Written to another file, the log stays on standard output.
    const CliResult result = Run(Quote(input) + " " + Quote(dir / "other.wav"));
    EXPECT_EQ(result.Status, 0);
    EXPECT_NE(result.Out.find("Output file opened successfully."), std::string::npos);
}

// Whether a program's trace (strace) can be had here.
bool CanTrace() {
    return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
}

// strace, for a converter that may be built with the sanitizers: their leak
// check cannot run under ptrace, and would fail the traced run.
const std::string kTraced = "env ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f ";

// "Written" means on the medium (a USB stick pulled out right after): the
// staged file is flushed before it takes its name, and the folder after.
TEST_F(CliFaultTest, AnOutputIsOnTheMediumBeforeItTakesItsName) {
    if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const auto input = MonoInput("in.wav", 100);
    fs::create_directory(dir / "out");
    const auto existing = dir.Write("out/existing.wav", Bytes(10, 1));
    for (const fs::path& output : {dir / "out" / "new.wav", existing}) {
        SCOPED_TRACE(output.string());
        const auto trace = dir / "trace.txt";
        const std::string command = kTraced + "-o " + Quote(trace) +
                                    " -e trace=fsync,fdatasync,rename,renameat,renameat2,link,linkat,openat '" +
                                    std::string(VORN_CLI_PATH) + "' -q " + Quote(input) + " " + Quote(output);
        ASSERT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(ReadFile(output), Concat(ExpectedHeader(100), MapRamp16(100)));
        // The calls in their order: a flush, the new name, a flush of the folder.
        std::istringstream lines(ReadText(trace));
        std::string line, calls;
        std::string folderDescriptor;
        while (std::getline(lines, line)) {
            if (line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos) {
                const auto open = line.find('(');
                const std::string fd = line.substr(open + 1, line.find(')') - open - 1);
                calls += fd == folderDescriptor && !fd.empty() ? "sync-folder " : "sync ";
            } else if (line.find("rename") != std::string::npos || line.find("link") != std::string::npos) {
                if (line.find(output.filename().string()) != std::string::npos && line.find("= 0") != std::string::npos) {
                    calls += "name ";
                }
            } else if (line.find("openat(") != std::string::npos && line.find("O_DIRECTORY") != std::string::npos) {
                folderDescriptor = line.substr(line.rfind("= ") + 2);
            }
        }
        EXPECT_EQ(calls, "sync name sync-folder ") << ReadText(trace);
    }
}

// A flush that fails is a write error: the run fails and replaces nothing.
TEST_F(CliFaultTest, AFailedFlushReplacesNothing) {
    if (!CanTrace()) GTEST_SKIP() << "strace cannot trace here";
    const auto input = MonoInput("in.wav", 100);
    const auto existing = dir.Write("existing.wav", Bytes(10, 1));
    const CliResult result =
        Run(Quote(input) + " " + Quote(existing), kTraced + "-o /dev/null -e trace=fsync -e inject=fsync:error=EIO ");
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Err, "vorn-wav-convert: " + existing.string() +
                              ": Output WAV file error: File write error (Input/output error)\n");
    EXPECT_TRUE(result.Out.ends_with("Output file not written.\n")) << result.Out;
    EXPECT_EQ(ReadFile(existing), Bytes(10, 1));
    const CliResult fresh =
        Run("-q " + Quote(input) + " " + Quote(dir / "new.wav"), kTraced + "-o /dev/null -e trace=fsync -e inject=fsync:error=EIO ");
    EXPECT_EQ(fresh.Status, 1);
    EXPECT_FALSE(fs::exists(dir / "new.wav"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.Path())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"existing.wav", "in.wav", "stderr.txt", "stdout.txt"}));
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

// Starts the converter on a run long enough to be caught (512 MiB of sparse
// samples) into `output`, and stops it once its staged file is there.
pid_t StartAndPause(const TempDir& dir, const fs::path& output, const std::function<bool()>& staged) {
    WavLayout layout;
    layout.DeclaredDataLength = 0x20000000;
    const auto input = dir.Write("in.wav", MakeWav(layout));
    fs::resize_file(input, 44 + std::uint64_t{0x20000000});
    const auto err = dir / "stderr.txt";
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, 2);
        ::execl(VORN_CLI_PATH, VORN_CLI_PATH, "-q", input.c_str(), output.c_str(), nullptr);
        ::_exit(127);
    }
    for (int i = 0; i < 5000 && !staged(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(child, SIGSTOP);
    return child;
}

int Resume(pid_t child) {
    ::kill(child, SIGCONT);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

// Deleted and made anew while the run was on (an editor saving, another
// program): that new file is not the one the user agreed to replace.
TEST_F(InterruptedOutputTest, AFileMadeAnewDuringTheRunIsKept) {
    const pid_t child = StartAndPause(dir, previous, [&] { return TemporaryExists(); });
    ASSERT_GT(child, 0);
    ASSERT_TRUE(TemporaryExists()) << "the run did not start";
    fs::remove(previous);
    const auto holder = dir.Write("holds-the-inode.wav", Bytes(1, 0));  // the new file gets another inode
    const Bytes theirs(200, 0x33);
    dir.Write("out/out.wav", theirs);
    fs::remove(holder);
    const int status = Resume(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadText(dir / "stderr.txt"), "vorn-wav-convert: " + (dir / "in.wav").string() + ": not converted: " +
                                                previous.string() + " already exists\n");
    EXPECT_EQ(ReadFile(previous), theirs);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "out")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.wav"});
}

// An output that is a link to nothing yet is staged beside the file it leads
// to: a run cut short leaves nothing there, a complete one creates it, and
// the link stays a link.
TEST_F(InterruptedOutputTest, ALinkToNothingGetsItsFileOnlyWhenComplete) {
    fs::create_directory(dir / "target");
    const auto link = dir / "out" / "link.wav";
    const auto target = dir / "target" / "prompt.wav";
    fs::create_symlink("../target/prompt.wav", link);
    const auto stagedBesideTarget = [&] { return !fs::is_empty(dir / "target"); };
    const pid_t child = StartAndPause(dir, link, stagedBesideTarget);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(stagedBesideTarget()) << "not staged beside the target";
    EXPECT_FALSE(fs::exists(target)) << "written directly";
    ::kill(child, SIGTERM);
    const int status = Resume(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(fs::is_empty(dir / "target")) << "a run cut short left something at the target";
    EXPECT_TRUE(fs::is_symlink(link));

    const auto input = MonoInput("small.wav", 10);
    const CliResult result = Run("-q " + Quote(input) + " " + Quote(link));
    EXPECT_EQ(result.Status, 0) << result.Err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), Concat(ExpectedHeader(10), MapRamp16(10)));
    // A link to a file that exists: the file is replaced, beside it, and the
    // link stays.
    const auto longer = MonoInput("longer.wav", 20);
    const CliResult again = Run("-q " + Quote(longer) + " " + Quote(link));
    EXPECT_EQ(again.Status, 0) << again.Err;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), Concat(ExpectedHeader(20), MapRamp16(20)));
    std::size_t inTarget = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "target")) ++inTarget;
    EXPECT_EQ(inTarget, 1u);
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
