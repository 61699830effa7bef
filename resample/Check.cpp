/*
 * Decides whether a file needs no conversion, from its first 1024 bytes and its total size. The
 * checks run from the RIFF header through the format fields to the data length, and the first that
 * fails supplies the only reason reported. ReadinessLine turns that verdict into the text for one
 * file.
 */
#include "Check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "ConverterState.h"
#include "ResampleMessages.h"

namespace vorn::resample {

namespace {

// The same window and tag search as inspection: the first 1024 bytes, tags
// below offset 512.
constexpr std::size_t kHeaderSize = 1024;
constexpr std::size_t kTagSearchEnd = 512;

// Tries every byte offset instead of stepping from chunk to chunk. A hit has at least 8 bytes from
// the tag on, enough for the tag and its 32-bit size.
std::optional<std::size_t> FindTag(std::span<const std::byte> header, std::string_view tag, std::size_t from) {
    for (std::size_t offset = from; offset < kTagSearchEnd && offset + 8 <= header.size(); ++offset) {
        if (std::memcmp(header.data() + offset, tag.data(), tag.size()) == 0) return offset;
    }
    return std::nullopt;
}

Readiness NotReady(std::string_view reason, std::optional<std::uint64_t> value = std::nullopt) {
    std::string text(reason);
    if (value) text += std::to_string(*value);
    return {false, std::move(text)};
}

}  // namespace

Readiness CheckReadiness(const std::filesystem::path& file) {
    Stream stream = Stream::OpenForReading(file);
    if (!stream) return NotReady(kCannotOpen);
    const std::uint64_t size = stream.Size();
    std::array<std::byte, kHeaderSize> buffer{};
    stream.SeekTo(0);
    // The span covers only the bytes actually read, so the bounds checks below hold for files
    // shorter than the buffer.
    const std::span<const std::byte> header(buffer.data(), stream.Read(buffer.data(), buffer.size()));

    if (header.size() < sizeof(RiffHeader) || std::memcmp(header.data(), "RIFF", 4) != 0 ||
        std::memcmp(header.data() + 8, "WAVE", 4) != 0) {
        return NotReady(kNotWav);
    }
    const auto fmt = FindTag(header, "fmt ", 8);
    // FindTag vouches for 8 bytes only, and the format chunk is longer. It is copied out because
    // the tag may stand at an unaligned offset.
    if (!fmt || *fmt + sizeof(FmtChunk) > header.size()) return NotReady(kNoFormat);
    FmtChunk format;
    std::memcpy(&format, header.data() + *fmt, sizeof format);
    if (format.CompressionCode != 1) return NotReady(kNotPcm, format.CompressionCode);
    if (format.SampleRate != 16000) return NotReady(kWrongRate, format.SampleRate);
    if (format.BitsPerSample != 8) return NotReady(kWrongBits, format.BitsPerSample);
    if (format.Channels != 1) return NotReady(kWrongChannels, format.Channels);

    const auto data = FindTag(header, "data", 0);
    if (!data) return NotReady(kNoData);
    DataHeader chunk;
    std::memcpy(&chunk, header.data() + *data, sizeof chunk);
    // Summed in 64 bits, as a declared size near 4 GiB would wrap in 32. With the tag at 36 and
    // 101 bytes declared, end is 145, and a file of 145 or 146 bytes passes.
    const std::uint64_t end = std::uint64_t{*data + sizeof chunk} + chunk.DataSize;
    // An odd-sized data chunk is followed by one pad byte.
    if (end != size && !(chunk.DataSize % 2 == 1 && end + 1 == size)) {
        // With the tag at 36, a 100-byte file declaring 80 reports 56 held. The min keeps the
        // subtraction from wrapping below zero.
        return NotReady(std::string(kLengthMismatch) + std::to_string(chunk.DataSize) + " bytes declared, " +
                        std::to_string(size - std::min<std::uint64_t>(size, *data + sizeof chunk)) + " held");
    }
    return {true, {}};
}

std::string ReadinessLine(const std::string& file, const Readiness& readiness) {
    return file + ": " + (readiness.Ready ? std::string(kReady) : std::string(kNotReady) + readiness.Reason);
}

}  // namespace vorn::resample
