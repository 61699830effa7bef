// An input that fails on demand: it holds `bytes`, and a read that reaches
// byte `failFrom` delivers what lies before it and then fails with EIO, as a
// disk or a network file system that breaks in the middle of a file would.
// And an output that takes no writes at all.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "Stream.h"
#include "support/WavFixture.h"

namespace vorn::test {

class FailingSource final : public ByteSource {
public:
    FailingSource(Bytes bytes, std::uint64_t failFrom) : bytes_(std::move(bytes)), failFrom_(failFrom) {}

    static InputStream Open(Bytes bytes, std::uint64_t failFrom) {
        return InputStream::Reading(std::make_unique<FailingSource>(std::move(bytes), failFrom));
    }

    std::uint64_t Size() override { return bytes_.size(); }

    std::size_t ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) override {
        const std::uint64_t end = std::min<std::uint64_t>({offset + into.size(), failFrom_, bytes_.size()});
        const std::size_t count = end > offset ? static_cast<std::size_t>(end - offset) : 0;
        if (count > 0) std::memcpy(into.data(), bytes_.data() + static_cast<std::size_t>(offset), count);
        if (offset + into.size() > failFrom_ && failFrom_ < bytes_.size()) error = EIO;
        return count;
    }

private:
    Bytes bytes_;
    std::uint64_t failFrom_;
};

// Every write fails with EBADF, as on a file opened only for reading; seeks
// and the close succeed, so the failure shows at the first bytes that reach
// it (the stream's buffer holds back up to kSpanLimit).
class RefusingSink final : public ByteSink {
public:
    static OutputStream Open() { return OutputStream::Writing(std::make_unique<RefusingSink>()); }

    bool Write(std::span<const std::byte>, int& error) override {
        error = EBADF;
        return false;
    }
    bool SeekTo(std::uint64_t, int&) override { return true; }
    bool Close(int&) override { return true; }
};

}  // namespace vorn::test
