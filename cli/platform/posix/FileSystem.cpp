// The command line's file handling on POSIX systems.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

mode_t CurrentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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

std::optional<StagedOutput> StagedOutput::Open(const std::filesystem::path& path, int& error) {
    error = 0;
    std::filesystem::path final = path;
    mode_t mode = 0666 & ~CurrentUmask();
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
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
        mode = info.st_mode & 07777;
        // Through a link, the file behind it gets the new content, as a
        // direct write would give it.
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) final = resolved;
    } else if (errno != ENOENT) {
        error = errno;
        return std::nullopt;
    } else if (struct stat link {}; ::lstat(path.c_str(), &link) == 0) {
        // A link to nothing yet: written directly, which creates its target.
        Stream direct = Stream::OpenForWriting(path);
        if (!direct) {
            error = Stream::LastOpenError();
            return std::nullopt;
        }
        return StagedOutput(std::move(direct), {}, path);
    }

    const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : ".";
    std::string pattern = (folder / ("." + final.filename().native() + ".XXXXXX")).native();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    SetPending(pattern);
    std::FILE* file = ::fchmod(fd, mode) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        ClearPending();
        return std::nullopt;
    }
    return StagedOutput(Stream::Adopt(file), pattern, final);
}

bool StagedOutput::Commit(int& error) {
    if (temporary_.empty()) return true;
    if (::rename(temporary_.c_str(), final_.c_str()) != 0) {
        error = errno;
        Discard();
        return false;
    }
    temporary_.clear();
    ClearPending();
    return true;
}

void StagedOutput::Discard() noexcept {
    stream_.Close();
    if (temporary_.empty()) return;
    ::unlink(temporary_.c_str());
    temporary_.clear();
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
