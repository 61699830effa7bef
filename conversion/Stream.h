// Owned byte streams: an input over a source that is read, an output over a
// sink that is written (ByteStream.h), each with one fixed buffer between it
// and the engine. Reads hand out spans of that buffer (or of the source's own
// memory) instead of copies, and writes can be converted straight into it.
// The two are separate types, so an input cannot be written to nor an output
// read. Closing is explicit where its result matters (the output), and
// automatic otherwise, so no path can leak a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "ByteStream.h"

namespace vorn {

// What both directions share: the buffer, the error that sticks, and the
// reason of the last failed open.
class StreamBuffer {
public:
    // The buffer's size, and so the longest span a read hands out or a write
    // can reserve. Fixed, whatever the file's length: 64 KiB already makes
    // the system calls of a run few, and stays within the small-block range
    // of allocators (ASan's included) instead of a fresh mapping each.
    static constexpr std::size_t kSpanLimit = 64 * 1024;

    // The system's error number of the last open of this thread that failed
    // (0 when it was refused for not being a regular file).
    static int LastOpenError() noexcept;

    // True once a read, write or seek has failed (not merely met the end).
    [[nodiscard]] bool HasError() const noexcept { return error_ != 0; }
    // The system's error number of the last failure; kept after Close.
    [[nodiscard]] int LastError() const noexcept { return error_; }

protected:
    StreamBuffer() = default;
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;
    StreamBuffer(StreamBuffer&& other) noexcept;
    StreamBuffer& operator=(StreamBuffer&& other) noexcept;
    ~StreamBuffer() = default;

    void Fail(int error) noexcept;
    static void SetLastOpenError(int error) noexcept;
    std::byte* Buffer();

    // Allocated at the first read or write; not zeroed, as the source fills
    // it before anything reads it.
    std::unique_ptr<std::byte[]> buffer_;
    int error_ = 0;
};

class InputStream : public StreamBuffer {
public:
    InputStream() = default;
    InputStream(InputStream&& other) noexcept;
    InputStream& operator=(InputStream&& other) noexcept;
    ~InputStream() { Close(); }

    // A regular file opened for reading; anything else (a folder, a FIFO, a
    // device) is refused rather than read or waited on.
    static InputStream OpenForReading(const std::filesystem::path& name);
    // Takes over a source made elsewhere (nothing stays nothing).
    static InputStream Reading(std::unique_ptr<ByteSource> source);

    [[nodiscard]] bool IsOpen() const noexcept { return source_ != nullptr; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // Size of the source in bytes.
    [[nodiscard]] std::uint64_t Size();

    // The bytes from `offset` on, at most `count` (no more than kSpanLimit),
    // valid until the next call on this stream. Fewer arrive at the end of
    // the source and on a read error; HasError() tells them apart.
    std::span<const std::byte> ReadSpan(std::uint64_t offset, std::size_t count);
    // The reading position for Read; false when the stream is not open.
    bool SeekTo(std::uint64_t offset);
    // Copies up to `count` bytes from the reading position on; returns how
    // many arrived.
    std::size_t Read(void* buffer, std::size_t count);

    // True when this stream reads the file at `name` on disk.
    [[nodiscard]] bool IsSameFileAs(const std::filesystem::path& name) const;

    // Forgets what was read ahead, so that the next read sees the source as
    // it is now rather than as it was when the buffer was filled.
    void DiscardReadBuffer() noexcept { windowLength_ = 0; windowError_ = 0; }

    // Releases the source. Closing a stream that is not open does nothing.
    void Close() noexcept;

private:
    std::unique_ptr<ByteSource> source_;
    // Which bytes of the source the buffer holds.
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    // Why the read that filled the buffer stopped short, if it failed.
    int windowError_ = 0;
    // Where Read goes on.
    std::uint64_t position_ = 0;
};

class OutputStream : public StreamBuffer {
public:
    OutputStream() = default;
    OutputStream(OutputStream&& other) noexcept;
    OutputStream& operator=(OutputStream&& other) noexcept;
    ~OutputStream() { Close(); }

    // Created, or truncated to zero length if it exists.
    static OutputStream OpenForWriting(const std::filesystem::path& name);
    // Takes over a sink made elsewhere (nothing stays nothing).
    static OutputStream Writing(std::unique_ptr<ByteSink> sink);

    [[nodiscard]] bool IsOpen() const noexcept { return sink_ != nullptr; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // The writing position, after what is buffered has been written. False
    // when the stream could not be placed there.
    bool SeekTo(std::uint64_t offset);

    // Appends `count` bytes. A stream that failed once stays failed: nothing
    // after a lost block may look as if it had been written.
    [[nodiscard]] bool Write(const void* buffer, std::size_t count);
    // Room for `count` bytes (at most kSpanLimit) at the end of what is
    // buffered, to be filled and then handed on by Commit; empty when the
    // stream cannot be written.
    std::span<std::byte> WriteSpace(std::size_t count);
    // The first `count` bytes of the last WriteSpace are written.
    void Commit(std::size_t count) noexcept { pending_ += count; }

    // Writes what is buffered and releases the sink; false when that could
    // not be written. Closing a stream that is not open succeeds.
    bool Close() noexcept;

private:
    bool Flush();

    std::unique_ptr<ByteSink> sink_;
    // How much of the buffer waits for the sink.
    std::size_t pending_ = 0;
};

}  // namespace vorn
