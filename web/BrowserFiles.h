// The page's files as the engine's byte sources and sinks: a source reads a
// File the worker holds, a sink hands each span it is given to the worker,
// which sends it on to the page. The worker's script keeps the File and the
// sink's buffer by number (worker.js); these classes only carry the number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

#include "ByteStream.h"

namespace vorn::web {

// A File chosen or dropped on the page. Its bytes come from the browser only
// asynchronously: a read whose bytes the worker does not hold yet suspends
// the run (Asyncify, on that one import) while the worker reads ahead.
class BrowserFileSource final : public ByteSource {
public:
    // `name` is what the same-file guard of the output selection compares.
    BrowserFileSource(int file, std::filesystem::path name) : file_(file), name_(std::move(name)) {}

    std::uint64_t Size() override;
    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) override;
    [[nodiscard]] bool IsSameFileAs(const std::filesystem::path& name) const override { return name == name_; }

private:
    int file_;
    std::filesystem::path name_;
};

// An output on the page: the save picker's file or a download. Writes may
// go back (the resampling mode writes its header's sizes last); the page
// places each piece where it belongs.
class BrowserSink final : public ByteSink {
public:
    explicit BrowserSink(int sink) : sink_(sink) {}

    bool Write(std::span<const std::byte> bytes, int& error) override;
    bool SeekTo(std::uint64_t offset, int& error) override;
    bool Close(int& error) override;

private:
    int sink_;
    std::uint64_t position_ = 0;
};

}  // namespace vorn::web
