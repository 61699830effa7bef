#include "Stream.h"

#include <utility>

#include "LibraryShim.h"

namespace vorn {

Stream::Stream(std::FILE* file, std::unique_ptr<char[]> buffer) noexcept
    : file_(file), buffer_(std::move(buffer)) {}

Stream::Stream(Stream&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      buffer_(std::move(other.buffer_)),
      position_(std::exchange(other.position_, kUnknownPosition)) {}

Stream& Stream::operator=(Stream&& other) noexcept {
    if (this != &other) {
        Close();
        file_ = std::exchange(other.file_, nullptr);
        buffer_ = std::move(other.buffer_);
        position_ = std::exchange(other.position_, kUnknownPosition);
    }
    return *this;
}

Stream::~Stream() { Close(); }

bool Stream::Close() noexcept {
    if (file_ == nullptr) return true;
    // fclose still releases the stream when the final flush fails.
    const bool ok = std::fclose(std::exchange(file_, nullptr)) == 0;
    buffer_.reset();
    position_ = kUnknownPosition;
    return ok;
}

std::size_t Stream::Read(void* buffer, std::size_t count) {
    const std::size_t got = std::fread(buffer, 1, count, file_);
    if (position_ != kUnknownPosition && !std::ferror(file_)) {
        position_ += got;
    } else {
        position_ = kUnknownPosition;
    }
    return got;
}

bool Stream::Write(const void* buffer, std::size_t count) {
    // A stream that failed once stays failed: nothing after a lost block may
    // look as if it had been written.
    return !std::ferror(file_) && std::fwrite(buffer, 1, count, file_) == count;
}

bool Stream::SeekTo(std::uint64_t offset) {
    // stdio makes a system call for every seek, even to where the stream
    // already stands; the run reads its blocks in order, so most are skipped.
    if (position_ == offset) return true;
    position_ = SeekFile(offset) ? offset : kUnknownPosition;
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
