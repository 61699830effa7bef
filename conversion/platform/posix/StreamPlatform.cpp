// File access on POSIX systems: reads straight into the stream's buffer and
// plain writes, on a descriptor of our own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "FileDescriptor.h"
#include "Stream.h"

namespace vorn {

namespace {

// Opens without blocking (a FIFO with no peer would otherwise wait forever),
// then switches the descriptor back to blocking mode. Sets `error` to the
// system's reason when it fails (0 for a file that is not regular).
int OpenDescriptor(const std::filesystem::path& name, int flags, bool regularOnly, int& error) {
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (ok && regularOnly && !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : 0;
        ok = false;
    }
    ok = ok && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0;
    if (!ok) {
        error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

int Reason() { return errno != 0 ? errno : EIO; }

class DescriptorFile {
public:
    explicit DescriptorFile(int fd) : fd_(fd) {}
    DescriptorFile(const DescriptorFile&) = delete;
    DescriptorFile& operator=(const DescriptorFile&) = delete;
    ~DescriptorFile() {
        if (fd_ >= 0) ::close(fd_);
    }

    // A close interrupted by a signal has still released the descriptor.
    bool Close(int& error) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) == 0 || errno == EINTR) return true;
        error = Reason();
        return false;
    }

protected:
    int fd_;
};

class FileSource final : public ByteSource, DescriptorFile {
public:
    using DescriptorFile::DescriptorFile;

    std::uint64_t Size() override {
        struct stat info {};
        return ::fstat(fd_, &info) == 0 && info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;  // beyond any file
        // A plain read where the last one ended (the run reads in order),
        // after a seek elsewhere: the web page's reads of the browser's file
        // come through read alone.
        if (offset != position_ && ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
            error = Reason();
            position_ = kUnknown;
            return 0;
        }
        position_ = offset;
        std::size_t done = 0;
        while (done < into.size()) {
            const ssize_t got = ::read(fd_, into.data() + done, into.size() - done);
            if (got > 0) {
                done += static_cast<std::size_t>(got);
            } else if (got == 0) {
                break;
            } else if (errno != EINTR) {
                error = Reason();
                position_ = kUnknown;
                return done;
            }
        }
        position_ += done;
        return done;
    }

    bool IsSameFileAs(const std::filesystem::path& name) const override {
        struct stat open {}, named {};
        return ::fstat(fd_, &open) == 0 && ::stat(name.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
               open.st_ino == named.st_ino;
    }

private:
    static constexpr std::uint64_t kUnknown = ~std::uint64_t{0};
    // Where the descriptor stands: a fresh one at the start.
    std::uint64_t position_ = 0;
};

class FileSink final : public ByteSink, DescriptorFile {
public:
    using DescriptorFile::DescriptorFile;

    bool Write(std::span<const std::byte> bytes, int& error) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (put > 0) {
                done += static_cast<std::size_t>(put);
            } else if (put == 0 || errno != EINTR) {
                error = put == 0 ? EIO : Reason();
                return false;
            }
        }
        return true;
    }

    bool SeekTo(std::uint64_t offset, int& error) override {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
            error = EOVERFLOW;
            return false;
        }
        if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0) return true;
        error = Reason();
        return false;
    }

    bool Close(int& error) override { return DescriptorFile::Close(error); }
};

}  // namespace

std::unique_ptr<ByteSink> DescriptorSink(int fd) { return std::make_unique<FileSink>(fd); }

InputStream InputStream::OpenForReading(const std::filesystem::path& name) {
    int error = 0;
    const int fd = OpenDescriptor(name, O_RDONLY, true, error);
    InputStream stream = fd < 0 ? InputStream{} : Reading(std::make_unique<FileSource>(fd));
    SetLastOpenError(error);
    return stream;
}

OutputStream OutputStream::OpenForWriting(const std::filesystem::path& name) {
    // Devices stay allowed: writing to one is the user's explicit choice.
    int error = 0;
    const int fd = OpenDescriptor(name, O_WRONLY | O_CREAT | O_TRUNC, false, error);
    OutputStream stream = fd < 0 ? OutputStream{} : Writing(DescriptorSink(fd));
    SetLastOpenError(error);
    return stream;
}

}  // namespace vorn
