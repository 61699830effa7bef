// An owned byte stream: a source that is read or a sink that is written
// (ByteStream.h), with one fixed buffer between it and the engine. Reads hand
// out spans of that buffer (or of the source's own memory) instead of copies,
// and writes can be converted straight into it. Closing is explicit where its
// result matters (the output), and automatic otherwise, so no path can leak a
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "ByteStream.h"

namespace vorn {

class Stream {
public:
    // The buffer's size, and so the longest span a read hands out or a write
    // can reserve. Fixed, whatever the file's length: 64 KiB already makes
    // the system calls of a run few, and stays within the small-block range
    // of allocators (ASan's included) instead of a fresh mapping each.
    static constexpr std::size_t kSpanLimit = 64 * 1024;

    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    ~Stream();

    // A regular file opened for reading; anything else (a folder, a FIFO, a
    // device) is refused rather than read or waited on.
    static Stream OpenForReading(const std::filesystem::path& name);
    // Created, or truncated to zero length if it exists.
    static Stream OpenForWriting(const std::filesystem::path& name);
    // Takes over a source or a sink made elsewhere (nothing stays nothing).
    static Stream Reading(std::unique_ptr<ByteSource> source);
    static Stream Writing(std::unique_ptr<ByteSink> sink);
    // The system's error number of the last open of this thread that failed
    // (0 when it was refused for not being a regular file).
    static int LastOpenError() noexcept;

    [[nodiscard]] bool IsOpen() const noexcept { return source_ != nullptr || sink_ != nullptr; }
    explicit operator bool() const noexcept { return IsOpen(); }

    // Size of the source in bytes (0 for a sink).
    [[nodiscard]] std::uint64_t Size();

    // The bytes from `offset` on, at most `count` (no more than kSpanLimit),
    // valid until the next call on this stream. Fewer arrive at the end of
    // the source and on a read error; HasError() tells them apart.
    std::span<const std::byte> ReadSpan(std::uint64_t offset, std::size_t count);
    // A reading position for Read, or (after what is buffered has been
    // written) a writing position. False when the stream could not be placed
    // there.
    bool SeekTo(std::uint64_t offset);
    // Copies up to `count` bytes from the reading position on; returns how
    // many arrived.
    std::size_t Read(void* buffer, std::size_t count);

    // True once a read, write or seek has failed (not merely met the end).
    [[nodiscard]] bool HasError() const noexcept { return error_ != 0; }
    // The system's error number of the last failure; kept after Close.
    [[nodiscard]] int LastError() const noexcept { return error_; }

    // Appends `count` bytes. A stream that failed once stays failed: nothing
    // after a lost block may look as if it had been written.
    [[nodiscard]] bool Write(const void* buffer, std::size_t count);
    // Room for `count` bytes (at most kSpanLimit) at the end of what is
    // buffered, to be filled and then handed on by Commit; empty when the
    // stream cannot be written.
    std::span<std::byte> WriteSpace(std::size_t count);
    // The first `count` bytes of the last WriteSpace are written.
    void Commit(std::size_t count) noexcept { pending_ += count; }

    // True when this stream reads the file at `name` on disk.
    [[nodiscard]] bool IsSameFileAs(const std::filesystem::path& name) const;

    // Forgets what was read ahead, so that the next read sees the source as
    // it is now rather than as it was when the buffer was filled.
    void DiscardReadBuffer() noexcept { windowLength_ = 0; windowError_ = 0; }

    // Writes what is buffered and releases the source or sink; false when
    // that could not be written. Closing a stream that is not open succeeds.
    bool Close() noexcept;

private:
    void Fail(int error) noexcept;
    static void SetLastOpenError(int error) noexcept;
    bool Flush();
    std::byte* Buffer();

    std::unique_ptr<ByteSource> source_;
    std::unique_ptr<ByteSink> sink_;
    // Allocated at the first read or write; not zeroed, as the source fills
    // it before anything reads it.
    std::unique_ptr<std::byte[]> buffer_;
    // Reading: which bytes of the source the buffer holds.
    std::uint64_t windowStart_ = 0;
    std::size_t windowLength_ = 0;
    // Why the read that filled the buffer stopped short, if it failed.
    int windowError_ = 0;
    // Writing: how much of the buffer waits for the sink.
    std::size_t pending_ = 0;
    // Where Read goes on.
    std::uint64_t position_ = 0;
    int error_ = 0;
};

}  // namespace vorn
