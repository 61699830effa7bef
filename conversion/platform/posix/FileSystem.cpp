// Staged outputs and file identity on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "FileDescriptor.h"
#include "FileSystem.h"

namespace vorn {

namespace {

// The temporary file a signal handler must remove: a plain array, since a
// handler may touch nothing that allocates.
char pendingTemporary[PATH_MAX];
volatile sig_atomic_t havePendingTemporary = 0;

void SetPending(const std::filesystem::path& path) {
    havePendingTemporary = 0;
    const std::string& name = path.native();
    if (name.size() >= sizeof pendingTemporary) return;
    std::memcpy(pendingTemporary, name.c_str(), name.size() + 1);
    havePendingTemporary = 1;
}

void ClearPending() { havePendingTemporary = 0; }

extern "C" void RemoveTemporaryAndDie(int signal) {
    if (havePendingTemporary) ::unlink(pendingTemporary);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A new file beside `final` (see StagingName), created with `mode` (the umask
// applies, as to any new file), or -1 with errno set.
int CreateTemporary(const std::filesystem::path& final, mode_t mode, std::string& name) {
    static unsigned counter = 0;
    static const auto pid = static_cast<unsigned>(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned unique = (pid << 12) ^ (counter++ * 2654435761u);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unique);
        name = StagingName(final, suffix).native();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::optional<StagedOutput> Refused(int& error, int reason) {
    error = reason;
    return std::nullopt;
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

bool Exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, bool mayReplace, int& error) {
    error = 0;
    std::filesystem::path final = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return Refused(error, errno);
    // Written directly: what is no regular file, and a link to nothing yet
    // (writing creates its target).
    const auto direct = [&]() -> std::optional<StagedOutput> {
        Stream stream = Stream::OpenForWriting(path);
        if (!stream) return Refused(error, Stream::LastOpenError());
        return StagedOutput(std::move(stream), {}, path, true);
    };
    if (exists && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return Refused(error, errno);
        return direct();
    }
    if (exists) {
        if (S_ISDIR(info.st_mode)) return Refused(error, EISDIR);
        if (!S_ISREG(info.st_mode)) return direct();
        // Ask the file itself whether the user may write it: a rename would
        // otherwise replace a file that is read-only to them.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return Refused(error, errno);
        ::close(probe);
        // Through a link, the file behind it gets the new content, as a
        // direct write would give it.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) final = resolved;
    }

    std::string name;
    // Never setuid or setgid: the new content is not what was vetted.
    const mode_t mode = exists ? info.st_mode & 0777 : 0666;
    const int fd = CreateTemporary(final, mode, name);
    if (fd < 0) return Refused(error, errno);
    SetPending(name);
    if (exists) {
        // The file it replaces keeps its owner, group and permissions where
        // the process may give them (root may; others keep what they can).
        // A file system without ownership or modes (FAT through FUSE) simply
        // keeps its own: neither is worth refusing the output for.
        const bool owned = ::fchown(fd, info.st_uid, info.st_gid) == 0 ||
                           ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) == 0;
        const bool moded = ::fchmod(fd, mode) == 0;
        static_cast<void>(owned && moded);
    }
    return StagedOutput(Stream::Writing(DescriptorSink(fd)), name, final, exists && mayReplace);
}

void ForgetTemporary() noexcept { ClearPending(); }

bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final, bool replace,
                   int& error) {
    if (replace) {
        if (::rename(temporary.c_str(), final.c_str()) == 0) return true;
        error = errno;
        return false;
    }
    // A hard link fails with EEXIST where anything stands under the name, in
    // one step: nothing that appeared meanwhile is replaced.
    if (::link(temporary.c_str(), final.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK &&
        errno != EXDEV) {
        error = errno;
        return false;
    }
    // File systems without hard links (FAT, some FUSE ones): look, then
    // rename. The gap between the two is as short as it can be made there.
    struct stat info {};
    if (::lstat(final.c_str(), &info) == 0) {
        error = EEXIST;
        return false;
    }
    if (::rename(temporary.c_str(), final.c_str()) == 0) return true;
    error = errno;
    return false;
}

void RemoveTemporary(const std::filesystem::path& temporary) noexcept {
    ::unlink(temporary.c_str());
    ClearPending();
}

void RemoveStagedOutputOnSignals() {
    // Every signal whose default action ends the process, program faults
    // included (the core dump still follows). SIGXFSZ is ignored instead: a
    // write beyond `ulimit -f` then fails with EFBIG like any full disk, and
    // the run discards its output and says so.
    ::signal(SIGXFSZ, SIG_IGN);
    int signals[] = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                     SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGVTALRM,
                     SIGPROF, SIGSYS,  SIGPOLL};
    const auto install = [](int signal) {
        struct sigaction action {}, previous {};
        if (::sigaction(signal, nullptr, &previous) != 0) return;
        if (previous.sa_handler == SIG_IGN) return;  // ignored by whoever started us: stays so
        action.sa_handler = RemoveTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    };
    for (const int signal : signals) install(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) install(signal);
}

}  // namespace vorn
