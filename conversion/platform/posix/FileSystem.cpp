// Staged outputs and file identity on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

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

FileIdentity IdentityIn(const struct stat& info) {
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// What one look at a name (or, with AT_EMPTY_PATH, a descriptor) tells, in
// one system call, so that identity, birth and kind come from the same file.
struct Looked {
    FileIdentity Identity;
    mode_t Mode = 0;
    std::uint64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;
};

#if defined(__linux__) && defined(STATX_BTIME)
constexpr int kFresh = AT_STATX_FORCE_SYNC;
#else
constexpr int kFresh = 0;
#endif

// Fails with errno set.
std::optional<Looked> Look(int folder, const char* name, int flags) {
#if defined(__linux__) && defined(STATX_BTIME)
    struct statx extended {};
    const int sync = (flags & AT_STATX_FORCE_SYNC) != 0 ? 0 : AT_STATX_SYNC_AS_STAT;
    if (::statx(folder, name, flags | sync, STATX_BASIC_STATS | STATX_BTIME, &extended) == 0) {
        Looked looked;
        looked.Identity = {static_cast<std::uint64_t>(makedev(extended.stx_dev_major, extended.stx_dev_minor)),
                           extended.stx_ino,
                           (extended.stx_mask & STATX_BTIME) != 0
                               ? static_cast<std::uint64_t>(extended.stx_btime.tv_sec) * 1000000000u +
                                     extended.stx_btime.tv_nsec
                               : 0};
        looked.Mode = extended.stx_mode;
        looked.Size = extended.stx_size;
        looked.ModifiedSeconds = extended.stx_mtime.tv_sec;
        looked.ModifiedNanoseconds = extended.stx_mtime.tv_nsec;
        return looked;
    }
    if (errno != ENOSYS) return std::nullopt;
#endif
    struct stat info {};
    if (::fstatat(folder, name, &info, flags & ~kFresh) != 0) return std::nullopt;
    return Looked{IdentityIn(info), info.st_mode, static_cast<std::uint64_t>(info.st_size),
                  static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Where a link that leads to nothing (yet) would have its file: the last
// link's target, read as the system reads it (relative to the link's folder),
// through a chain of links. ELOOP for a chain that does not end.
std::optional<std::filesystem::path> TargetOfDanglingLink(const std::filesystem::path& link, int& error) {
    std::filesystem::path at = link;
    for (int hop = 0; hop < 40; ++hop) {
        char target[PATH_MAX];
        const ssize_t length = ::readlink(at.c_str(), target, sizeof target - 1);
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        const std::filesystem::path next(std::string(target, static_cast<std::size_t>(length)));
        at = next.is_absolute() ? next : (at.has_parent_path() ? at.parent_path() : ".") / next;
        struct stat info {};
        if (::lstat(at.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                error = errno;
                return std::nullopt;
            }
            return at;
        }
        if (!S_ISLNK(info.st_mode)) {
            error = EEXIST;  // something came meanwhile: let the caller look again
            return std::nullopt;
        }
    }
    error = ELOOP;
    return std::nullopt;
}

// Moves `temporary` to `final` where nothing stands there, in one step where
// the file system allows: nothing that appeared meanwhile is replaced.
bool MoveToNewName(const std::filesystem::path& temporary, const std::filesystem::path& final, int& error) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) {
        error = errno;
        return false;
    }
#endif
    // Without it (older kernels, FUSE, other systems): a hard link fails with
    // EEXIST where anything stands under the name, also in one step.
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

// The file behind `fd` opened once more by its name, where descriptors cannot
// be duplicated (node's file system under WebAssembly has no dup): only when
// the name still leads to that very file. Fails with errno set.
int ReopenSame(int fd, const std::string& name) {
    const int again = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    if (again < 0) return -1;
    struct stat first {};
    struct stat second {};
    if (::fstat(fd, &first) == 0 && ::fstat(again, &second) == 0 && first.st_dev == second.st_dev &&
        first.st_ino == second.st_ino) {
        return again;
    }
    ::close(again);
    errno = EEXIST;
    return -1;
}

}  // namespace


std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    const auto looked = Look(AT_FDCWD, path.c_str(), 0);
    if (!looked) return std::nullopt;
    return looked->Identity;
}

bool Exists(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<FileIdentity> IdentityOfOpen(std::FILE* stream) {
    if (stream == nullptr) return std::nullopt;
    const int fd = ::fileno(stream);
    if (fd < 0) return std::nullopt;
    const auto looked = Look(fd, "", AT_EMPTY_PATH);
    if (!looked || (!S_ISREG(looked->Mode) && !S_ISFIFO(looked->Mode) && !S_ISSOCK(looked->Mode))) return std::nullopt;
    return looked->Identity;
}

std::optional<EntryFacts> EntryFactsOf(const std::filesystem::path& path) {
    // Fresh from the file system, not from the kernel's cache: FUSE keeps
    // what it was told of each spelling for a while (AT_STATX_FORCE_SYNC
    // asks it again; local file systems have nothing to ask).
    const auto looked = Look(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | kFresh);
    if (!looked) return std::nullopt;
    return EntryFacts{looked->Identity, looked->Size, looked->ModifiedSeconds, looked->ModifiedNanoseconds};
}

bool ListedAsGiven(const std::filesystem::path& path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const std::string name = path.filename().native();
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr) return false;
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, bool mayReplace, int& error) {
    error = 0;
    std::filesystem::path final = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) return Refused(error, errno);
    if (exists && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return Refused(error, errno);
        // A link to nothing yet: staged beside the file it leads to, which
        // the commit creates (as an editor that follows links would), so
        // that a failed run leaves nothing there either.
        auto target = TargetOfDanglingLink(path, error);
        if (!target) return std::nullopt;
        final = std::move(*target);
        exists = false;
    }
    std::optional<FileIdentity> replaces;
    if (exists) {
        if (S_ISDIR(info.st_mode)) return Refused(error, EISDIR);
        if (!S_ISREG(info.st_mode)) {
            // Written directly: what is no regular file (/dev/null, a FIFO, a
            // device).
            OutputStream stream = OutputStream::OpenForWriting(path);
            if (!stream) return Refused(error, OutputStream::LastOpenError());
            return StagedOutput(std::move(stream), {}, path, std::nullopt, kNoSyncHandle);
        }
        // Ask the file itself whether the user may write it: a rename would
        // otherwise replace a file that is read-only to them.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return Refused(error, errno);
        ::close(probe);
        // Through a link, the file behind it gets the new content, as a
        // direct write would give it, and the link stays.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) final = resolved;
        // The very file the commit may replace: it is found under the name
        // again right before the rename, or nothing is replaced.
        const auto standing = Look(AT_FDCWD, final.c_str(), AT_SYMLINK_NOFOLLOW);
        if (mayReplace && standing && S_ISREG(standing->Mode)) replaces = standing->Identity;
    }

    std::string name;
    // Never setuid or setgid: the new content is not what was vetted.
    const mode_t mode = exists ? info.st_mode & 0777 : 0666;
    // No signal may come between the file's creation and its name reaching
    // the handler that removes it: held back until both are done.
    sigset_t every, before;
    sigfillset(&every);
    ::pthread_sigmask(SIG_BLOCK, &every, &before);
    const int fd = CreateTemporary(final, mode, name);
    const int createError = errno;
    if (fd >= 0) SetPending(name);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) return Refused(error, createError);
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
    // A second descriptor of the file, for the flush to the medium after the
    // stream has closed its own.
    int sync = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (sync < 0) sync = ReopenSame(fd, name);
    if (sync < 0) {
        const int reason = errno;
        ::close(fd);
        ::unlink(name.c_str());
        ClearPending();
        return Refused(error, reason);
    }
    return StagedOutput(OutputStream::Writing(DescriptorSink(fd)), name, final, replaces, sync);
}

void ForgetTemporary() noexcept { ClearPending(); }

bool SyncToMedium(StagedOutput::SyncHandle handle, int& error) noexcept {
    if (handle == StagedOutput::kNoSyncHandle) return true;
    while (::fsync(static_cast<int>(handle)) != 0) {
        if (errno == EINTR) continue;
        // A file system that cannot be asked (EINVAL) has nothing to flush.
        if (errno == EINVAL) return true;
        error = errno;
        return false;
    }
    return true;
}

void ReleaseSyncHandle(StagedOutput::SyncHandle handle) noexcept {
    if (handle != StagedOutput::kNoSyncHandle) ::close(static_cast<int>(handle));
}

bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final,
                   const std::optional<FileIdentity>& replaces, int& error) {
    const auto standing = Look(AT_FDCWD, final.c_str(), AT_SYMLINK_NOFOLLOW);
    if (!standing) {
        if (errno != ENOENT) {
            error = errno;
            return false;
        }
        // Gone meanwhile: nothing to replace, and nothing that comes in the
        // meantime may be.
        return MoveToNewName(temporary, final, error);
    }
    if (!replaces || standing->Identity != *replaces) {
        error = EEXIST;
        return false;
    }
    // The file that stood there at staging is still there. What remains: a
    // file put under the name between this look and the rename (a few system
    // calls) would be replaced. POSIX has no rename that replaces only a
    // given file; Linux's RENAME_EXCHANGE could make it undoable, but not on
    // FAT or FUSE, where USB sticks are.
    if (::rename(temporary.c_str(), final.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool SyncFolderOf(const std::filesystem::path& final, int& error) noexcept {
    const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder the user may write but not read cannot be opened to flush;
    // the system writes it back in its own time.
    if (fd < 0) return true;
    int result = 0;
    while ((result = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    const int reason = errno;
    ::close(fd);
    // Some file systems cannot flush a folder (EINVAL) and write names at once.
    if (result != 0 && reason != EINVAL && reason != ENOTSUP && reason != EOPNOTSUPP) {
        error = reason;
        return false;
    }
    return true;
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
