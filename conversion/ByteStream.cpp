/*
 * Keeps a source's or a sink's bytes in memory, and supplies the defaults for sources that can't
 * do more than read. Reading goes through View, which clips the range; writing and seeking share
 * position_.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace vorn {

// Nothing means "use ReadAt"; an empty span would mean the end.
std::optional<std::span<const std::byte>> ByteSource::View(std::uint64_t, std::size_t) { return std::nullopt; }

bool ByteSource::IsSameFileAs(const std::filesystem::path&) const { return false; }

MemorySource::MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes.size()) {
    // An empty span may have a null pointer, which memcpy must not get.
    if (!bytes.empty()) std::memcpy(bytes_.data(), bytes.data(), bytes.size());
}

std::optional<std::span<const std::byte>> MemorySource::View(std::uint64_t offset, std::size_t count) {
    // Compared in 64 bits before the narrowing. Of 10 bytes, offset 8 and count 4 give 2.
    if (offset >= bytes_.size()) return std::span<const std::byte>{};
    const auto start = static_cast<std::size_t>(offset);
    return std::span<const std::byte>(bytes_).subspan(start, std::min(count, bytes_.size() - start));
}

// This class's View never returns nothing, so it can be dereferenced untested.
std::size_t MemorySource::ReadAt(std::uint64_t offset, std::span<std::byte> into, int&) {
    const auto held = *View(offset, into.size());
    if (!held.empty()) std::memcpy(into.data(), held.data(), held.size());
    return held.size();
}

bool MemorySink::Write(std::span<const std::byte> bytes, int& error) {
    if (bytes.size() > bytes_->max_size() - position_) {
        error = EFBIG;
        return false;
    }
    const std::size_t end = position_ + bytes.size();
    // Past the end, as a file would be: the gap reads as zeros.
    if (bytes_->size() < end) bytes_->resize(end);
    if (!bytes.empty()) std::memcpy(bytes_->data() + position_, bytes.data(), bytes.size());
    position_ = end;
    return true;
}

// Only moves the position; the vector grows at the next Write.
bool MemorySink::SeekTo(std::uint64_t offset, int& error) {
    if (offset > std::numeric_limits<std::size_t>::max()) {
        error = EOVERFLOW;
        return false;
    }
    position_ = static_cast<std::size_t>(offset);
    return true;
}

}  // namespace vorn
