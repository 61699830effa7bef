// Where the engine's bytes come from and where they go. A source hands out
// the bytes at an offset, a sink takes spans of bytes in order; the files of
// each platform, memory and the tests' failing source are small
// implementations of the two. InputStream and OutputStream (Stream.h) each
// own one of them and do the buffering, so that an implementation only moves
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vorn {

class ByteSource {
public:
    ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;
    virtual ~ByteSource() = default;

    // The whole length in bytes, as it is now.
    virtual std::uint64_t Size() = 0;
    // Reads up to into.size() bytes from `offset` on and returns how many
    // arrived: fewer at the end. A failure sets `error` to the system's
    // reason (never 0) and returns the bytes that arrived before it.
    virtual std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) = 0;
    // The bytes from `offset` on, up to `count`, where the source holds them
    // in memory already (fewer at the end); nothing where they have to be read.
    virtual std::optional<std::span<const std::byte>> View(std::uint64_t offset, std::size_t count);
    // True when the source is the file that `name` leads to.
    [[nodiscard]] virtual bool IsSameFileAs(const std::filesystem::path& name) const;
};

class ByteSink {
public:
    ByteSink() = default;
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;
    virtual ~ByteSink() = default;

    // Writes all of `bytes` where the sink stands; false with the system's
    // reason in `error` (never 0) when it could not.
    virtual bool Write(std::span<const std::byte> bytes, int& error) = 0;
    // Places the next write at `offset`; false (with the reason) for a sink
    // that cannot be positioned, such as a pipe.
    virtual bool SeekTo(std::uint64_t offset, int& error) = 0;
    // Releases the sink; false when what it still held could not be written.
    virtual bool Close(int& error) = 0;
};

// Bytes held in memory, read in place.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}
    explicit MemorySource(std::span<const std::uint8_t> bytes);

    std::uint64_t Size() override { return bytes_.size(); }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) override;
    std::optional<std::span<const std::byte>> View(std::uint64_t offset, std::size_t count) override;

private:
    std::vector<std::byte> bytes_;
};

// Bytes written into memory that the caller shares, so that it can look at
// them after the sink has been closed.
class MemorySink final : public ByteSink {
public:
    explicit MemorySink(std::shared_ptr<std::vector<std::byte>> into) : bytes_(std::move(into)) {}

    bool Write(std::span<const std::byte> bytes, int& error) override;
    bool SeekTo(std::uint64_t offset, int& error) override;
    bool Close(int&) override { return true; }

private:
    std::shared_ptr<std::vector<std::byte>> bytes_;
    std::size_t position_ = 0;
};

}  // namespace vorn
