// An owned C stdio stream. Closing is explicit where its result matters (the
// output), and automatic otherwise, so no path can leak a stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace vorn {

class Stream {
public:
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    Stream(Stream&& other) noexcept;
    Stream& operator=(Stream&& other) noexcept;
    ~Stream();

    // "rb": a regular file opened for reading; anything else (a folder, a
    // FIFO, a device) is refused rather than read or waited on.
    static Stream OpenForReading(const std::filesystem::path& name);
    // "wb": created, or truncated to zero length if it exists.
    static Stream OpenForWriting(const std::filesystem::path& name);
    // Takes over a stream opened elsewhere (nothing stays nothing).
    static Stream Adopt(std::FILE* file);
    // The system's error number of the last open of this thread that failed
    // (0 when it was refused for not being a regular file).
    static int LastOpenError() noexcept;

    [[nodiscard]] bool IsOpen() const noexcept { return file_ != nullptr; }
    explicit operator bool() const noexcept { return IsOpen(); }
    [[nodiscard]] std::FILE* Get() const noexcept { return file_; }

    // Size of the file in bytes, taken by seeking to its end.
    [[nodiscard]] std::uint64_t Size();
    // False when the stream could not be placed there.
    bool SeekTo(std::uint64_t offset);
    // Reads up to `count` bytes; returns how many arrived. Fewer arrive at
    // the end of the file and on a read error; HasError() tells them apart.
    std::size_t Read(void* buffer, std::size_t count);
    // True once a read or a write has failed (not merely met the end).
    [[nodiscard]] bool HasError() const noexcept { return error_ != 0; }
    // The system's error number of the last failed read, write, seek or
    // close; kept after Close.
    [[nodiscard]] int LastError() const noexcept { return error_; }
    // After a read, seek to another offset before writing: stdio wants a
    // real positioning call between the two, and a seek to where the stream
    // already stands is skipped.
    [[nodiscard]] bool Write(const void* buffer, std::size_t count);
    // True when this stream and the file at `name` are the same file on disk.
    [[nodiscard]] bool IsSameFileAs(const std::filesystem::path& name) const;

    // Forgets what the stream buffered, so that the next read sees the file as
    // it is now rather than as it was when the buffer was filled.
    void DiscardReadBuffer();

    // Flushes and closes; false when buffered data could not be written.
    // Closing a stream that is not open succeeds.
    bool Close() noexcept;

private:
    static constexpr std::uint64_t kUnknownPosition = ~std::uint64_t{0};
    // Stream buffers are this large; fixed, whatever the file's length. 64 KiB
    // already makes the system calls of a run few (4,096 reads for 256 MiB);
    // twice that measured no faster, and 64 KiB stays within the small-block
    // range of allocators (ASan's included) instead of a fresh mapping each.
    static constexpr std::size_t kBufferSize = 64 * 1024;

    Stream(std::FILE* file, std::unique_ptr<char[]> buffer) noexcept;
    void Fail() noexcept;
    static void SetLastOpenError(int error) noexcept;
    // The platform's 64-bit seek and size; false or 0 on failure.
    bool SeekFile(std::uint64_t offset);
    std::uint64_t FileSize();

    std::FILE* file_ = nullptr;
    // stdio keeps only a small buffer unless given one of its own; a larger
    // one turns the run's 1024-byte reads and writes into few system calls.
    std::unique_ptr<char[]> buffer_;
    // Where the stream stands, as far as we know, so that seeking there again
    // costs nothing.
    std::uint64_t position_ = kUnknownPosition;
    int error_ = 0;
};

}  // namespace vorn
