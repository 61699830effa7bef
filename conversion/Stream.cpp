#include "Stream.h"

#include <cerrno>
#include <utility>

#include "LibraryShim.h"

namespace vorn {

namespace {

thread_local int lastOpenError = 0;

}  // namespace

Stream::Stream(std::FILE* file, std::unique_ptr<char[]> buffer) noexcept
    : file_(file), buffer_(std::move(buffer)) {}

Stream::Stream(Stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      buffer_(std::move(other.buffer_)),
      position_(std::exchange(other.position_, kUnknownPosition)),
      error_(std::exchange(other.error_, 0)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, nullptr);
        buffer_ = std::move(other.buffer_);
        position_ = std::exchange(other.position_, kUnknownPosition);
        error_ = std::exchange(other.error_, 0);
    }
    return *this;
}

Stream::~Stream() { Close(); }

int Stream::LastOpenError() noexcept { return lastOpenError; }
void Stream::SetLastOpenError(int error) noexcept { lastOpenError = error; }

// Some failures leave errno at 0 (a stream that fails without a system
// call); the error still has to count as one.
void Stream::Fail() noexcept { error_ = errno != 0 ? errno : EIO; }

bool Stream::Close() noexcept {
    if (file_ == nullptr) return true;
    // fclose still releases the stream when the final flush fails.
    errno = 0;
    const bool ok = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!ok) Fail();
    buffer_.reset();
    position_ = kUnknownPosition;
    return ok;
}

std::size_t Stream::Read(void* buffer, std::size_t count) {
    errno = 0;
    const std::size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) {
        Fail();
        position_ = kUnknownPosition;
    } else if (position_ != kUnknownPosition) {
        position_ += got;
    }
    return got;
}

bool Stream::Write(const void* buffer, std::size_t count) {
    // A stream that failed once stays failed: nothing after a lost block may
    // look as if it had been written.
    if (error_ != 0) return false;
    if (std::ferror(file_)) {
        error_ = EIO;
        return false;
    }
    // stdio wants a real seek between writing and reading, and the next
    // SeekTo must not be skipped as "already there".
    position_ = kUnknownPosition;
    // Nothing to write (an empty span may carry no pointer at all): fwrite
    // must not see a null buffer.
    if (count == 0) return true;
    errno = 0;
    if (std::fwrite(buffer, 1, count, file_) == count) return true;
    Fail();
    return false;
}

bool Stream::SeekTo(std::uint64_t offset) {
    // stdio makes a system call for every seek, even to where the stream
    // already stands; the run reads its blocks in order, so most are skipped.
    if (position_ == offset) return true;
    errno = 0;
    position_ = SeekFile(offset) ? offset : kUnknownPosition;
    if (position_ != offset) Fail();
    return position_ == offset;
}

void Stream::DiscardReadBuffer() {
    // fflush drops an input stream's buffer on glibc; elsewhere the seek that
    // the unknown position forces does.
    std::fflush(file_);
    position_ = kUnknownPosition;
}

std::uint64_t Stream::Size() {
    position_ = kUnknownPosition;
    return FileSize();
}

Stream Stream::Adopt(std::FILE* file) {
    if (file == nullptr) return Stream{};
    // Not zeroed: stdio fills it before anything reads it, and clearing the whole
    // buffer per stream is most of the cost of opening a small file.
    auto buffer = MakeUniqueForOverwrite<char[]>(kBufferSize);
    if (std::setvbuf(file, buffer.get(), _IOFBF, kBufferSize) != 0) buffer.reset();
    Stream stream(file, std::move(buffer));
    stream.position_ = 0;
    return stream;
}

}  // namespace vorn
