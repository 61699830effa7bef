// The command line's file handling on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "FileSystem.h"

namespace vorn::cli {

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

// A new file beside `final`, named ".NAME.XXXXXX", created with `mode` (the
// umask applies, as to any new file), or -1 with errno set.
static int CreateTemporary(const std::filesystem::path& final, mode_t mode, std::string& name) {
    static unsigned counter = 0;
    static const auto pid = static_cast<unsigned>(::getpid());
    const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned unique = (pid << 12) ^ (counter++ * 2654435761u);
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%08x", unique);
        name = (folder / ("." + final.filename().native() + suffix)).native();
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, int& error) {
    error = 0;
    std::filesystem::path final = path;
    struct stat info {};
    bool exists = ::lstat(path.c_str(), &info) == 0;
    if (!exists && errno != ENOENT) {
        error = errno;
        return std::nullopt;
    }
    if (exists && S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) {
            error = errno;
            return std::nullopt;
        }
        // A link to nothing yet: written directly, which creates its target.
        Stream direct = Stream::OpenForWriting(path);
        if (!direct) {
            error = Stream::LastOpenError();
            return std::nullopt;
        }
        return StagedOutput(std::move(direct), {}, path);
    }
    if (exists) {
        if (S_ISDIR(info.st_mode)) {
            error = EISDIR;
            return std::nullopt;
        }
        if (!S_ISREG(info.st_mode)) {
            Stream direct = Stream::OpenForWriting(path);
            if (!direct) {
                error = Stream::LastOpenError();
                return std::nullopt;
            }
            return StagedOutput(std::move(direct), {}, path);
        }
        // Ask the file itself whether the user may write it: a rename would
        // otherwise replace a file that is read-only to them.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) {
            error = errno;
            return std::nullopt;
        }
        ::close(probe);
        // Through a link, the file behind it gets the new content, as a
        // direct write would give it.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) final = resolved;
    }

    std::string name;
    const int fd = CreateTemporary(final, exists ? info.st_mode & 07777 : 0666, name);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    SetPending(name);
    // The file it replaces keeps its permissions (the umask narrowed them).
    std::FILE* file = (!exists || ::fchmod(fd, info.st_mode & 07777) == 0) ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        ClearPending();
        return std::nullopt;
    }
    return StagedOutput(Stream::Adopt(file), name, final);
}

void ForgetTemporary() noexcept { ClearPending(); }

bool ReplaceWith(const std::filesystem::path& temporary, const std::filesystem::path& final, int& error) {
    if (::rename(temporary.c_str(), final.c_str()) == 0) return true;
    error = errno;
    return false;
}

void RemoveTemporary(const std::filesystem::path& temporary) noexcept {
    ::unlink(temporary.c_str());
    ClearPending();
}

void PrepareProcess() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free descriptor is this one.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) std::abort();  // nothing safe is left to do
    }
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction action {}, previous {};
        ::sigaction(signal, nullptr, &previous);
        if (previous.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: stays so
        action.sa_handler = RemoveTemporaryAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace vorn::cli
