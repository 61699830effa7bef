/*
 * Judges whether a file has one fixed 44-byte WAV layout by comparing header bytes at set offsets
 * and then checking the declared sizes against each other and the file size. CheckReadinessOf
 * fetches the bytes and the size, and CheckReadiness decides from these alone. The first mismatch
 * ends the check, so the order of the tests decides which reason is reported.
 */
#include "Readiness.h"

#include <array>
#include <cstring>
#include <optional>
#include <string_view>

#include "ConverterState.h"

namespace vorn {

namespace {

constexpr std::string_view kReady = "ready";
constexpr std::string_view kNotReady = "not ready: ";
constexpr std::string_view kCannotOpen = "cannot be opened";
constexpr std::string_view kTooShort = "shorter than a 44-byte WAV header";
constexpr std::string_view kNotWav = "not a WAV file";
constexpr std::string_view kFmtElsewhere = "the format chunk does not follow the RIFF header at byte 12";
constexpr std::string_view kDataElsewhere = "the data chunk does not follow the format chunk at byte 36";
constexpr std::string_view kLengthMismatch = "data length does not match the file size: ";
constexpr std::string_view kRiffMismatch = "RIFF size is not the data size + 36 but ";

// The fields of the format chunk, each with the one value the controller
// takes and how a difference is named.
struct Field {
    std::size_t Offset;
    std::size_t Width;
    std::uint32_t Expected;
    std::string_view Differs;  // + the value found
};
// Offsets count from the start of the file. Rows are tried in this order, so a 16-bit stereo file
// is reported for its bits per sample, not its channels or byte rate.
constexpr Field kFormatFields[] = {
    {20, 2, 1, "not integer PCM, compression code "},
    {24, 4, 16000, "sample rate is not 16000 Hz but "},
    {34, 2, 8, "not 8 bits per sample but "},
    {22, 2, 1, "not 1 channel but "},
    {16, 4, 16, "format chunk size is not 16 but "},
    {28, 4, 16000, "byte rate is not 16000 but "},
    {32, 2, 1, "block align is not 1 but "},
};

// Builds a little-endian value, lowest byte first: 80 3E 00 00 gives 0x3E80, which is 16000. The
// width may be at most 4, and the caller must have checked that the bytes exist.
std::uint32_t Read(std::span<const std::byte> bytes, std::size_t offset, std::size_t width) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value |= std::to_integer<std::uint32_t>(bytes[offset + i]) << (8 * i);
    return value;
}

bool HasTag(std::span<const std::byte> bytes, std::size_t offset, const char (&tag)[5]) {
    return std::memcmp(bytes.data() + offset, tag, 4) == 0;
}

Readiness NotReady(std::string_view reason, std::optional<std::uint64_t> value = std::nullopt) {
    std::string text(reason);
    if (value) text += std::to_string(*value);
    return {false, std::move(text)};
}

}  // namespace

Readiness CheckReadiness(std::span<const std::byte> header, std::uint64_t fileSize) {
    // Both lengths matter: the first keeps every later read inside the span, the second keeps the
    // subtraction of the header size from wrapping below zero.
    if (header.size() < kOutputHeaderSize || fileSize < kOutputHeaderSize) return NotReady(kTooShort);
    if (!HasTag(header, 0, "RIFF") || !HasTag(header, 8, "WAVE")) return NotReady(kNotWav);
    if (!HasTag(header, 12, "fmt ")) return NotReady(kFmtElsewhere);
    for (const Field& field : kFormatFields) {
        const std::uint32_t value = Read(header, field.Offset, field.Width);
        if (value != field.Expected) return NotReady(field.Differs, value);
    }
    if (!HasTag(header, 36, "data")) return NotReady(kDataElsewhere);
    // Held in 64 bits so that adding 36 or 1 to a size near 2^32 cannot wrap.
    const std::uint64_t dataSize = Read(header, 40, 4);
    // With 8001 bytes declared, 8001 or 8002 may be held; with 8000, only 8000.
    const std::uint64_t held = fileSize - kOutputHeaderSize;
    // An odd-sized data chunk may be followed by one pad byte.
    if (held != dataSize && !(dataSize % 2 == 1 && held == dataSize + 1)) {
        return NotReady(std::string(kLengthMismatch) + std::to_string(dataSize) + " bytes declared, " +
                        std::to_string(held) + " held");
    }
    // A pad byte is not counted here: 8001 data bytes need a RIFF size of 8037 either way.
    if (const std::uint64_t riffSize = Read(header, 4, 4); riffSize != dataSize + 36) {
        return NotReady(kRiffMismatch, riffSize);
    }
    return {true, {}};
}

Readiness CheckReadinessOf(const std::filesystem::path& file) {
    InputStream stream = InputStream::OpenForReading(file);
    if (!stream) return NotReady(kCannotOpen);
    const std::uint64_t size = stream.Size();
    std::array<std::byte, kOutputHeaderSize> buffer{};
    stream.SeekTo(0);
    const std::size_t read = stream.Read(buffer.data(), buffer.size());
    // Passes on only the bytes actually read, so a short read is reported as too short instead of
    // having the buffer's zeros judged as header fields.
    return CheckReadiness(std::span<const std::byte>(buffer.data(), read), size);
}

std::string ReadinessLine(const std::string& file, const Readiness& readiness) {
    return file + ": " + (readiness.Ready ? std::string(kReady) : std::string(kNotReady) + readiness.Reason);
}

}  // namespace vorn
