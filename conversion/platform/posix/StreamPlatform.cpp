// File access on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Stream.h"

namespace vorn {

namespace {

// Opens without blocking (a FIFO with no peer would otherwise wait forever),
// then hands the descriptor to stdio in blocking mode. Sets `error` to the
// system's reason when it fails (0 for a file that is not regular).
std::FILE* OpenDescriptor(const std::filesystem::path& name, int flags, const char* mode,
                          bool regularOnly, int& error) {
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && regularOnly && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
        ok = false;
    }
    ok = ok && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    std::FILE* file = ok ? ::fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        error = errno;
        ::close(fd);
    }
    return file;
}

}  // namespace

Stream Stream::OpenForReading(const std::filesystem::path& name) {
    int error = 0;
    Stream stream = Adopt(OpenDescriptor(name, O_RDONLY, "rb", true, error));
    SetLastOpenError(error);
    return stream;
}

Stream Stream::OpenForWriting(const std::filesystem::path& name) {
    // Devices stay allowed: writing to one is the user's explicit choice.
    int error = 0;
    Stream stream = Adopt(OpenDescriptor(name, O_WRONLY | O_CREAT | O_TRUNC, "wb", false, error));
    SetLastOpenError(error);
    return stream;
}

bool Stream::SeekFile(std::uint64_t offset) {
    return ::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::uint64_t Stream::FileSize() {
    if (::fseeko(file_, 0, SEEK_END) != 0) return 0;
    const off_t size = ::ftello(file_);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

bool Stream::IsSameFileAs(const std::filesystem::path& name) const {
    struct stat open {}, named {};
    return file_ != nullptr && ::fstat(::fileno(file_), &open) == 0 &&
           ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace vorn
