// Small WAV files made in the test: a header with chosen fields, chunks of
// choice before the data, and the bytes after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test {

using Bytes = std::vector<std::uint8_t>;

struct WavLayout {
    std::uint16_t CompressionCode = 1;
    std::uint16_t Channels = 1;
    std::uint32_t SampleRate = 16000;
    std::uint16_t BitsPerSample = 16;
    std::uint16_t BlockAlign = 2;
    std::uint32_t ByteRate = 32000;
    std::uint16_t ExtensionSize = 0;  // > 0: an extended format chunk with this many extra body bytes
    Bytes ChunksBeforeData;           // whole chunks, e.g. from Chunk()
    Bytes Samples;
    std::optional<std::uint32_t> DeclaredDataLength;  // default: Samples.size()
    std::size_t MinimumFileSize = 1024;               // zero bytes are appended after the data up to this
};

// A whole chunk: tag, little-endian length, body.
Bytes Chunk(std::string_view tag, const Bytes& body);
Bytes MakeWav(const WavLayout& layout);
// A 16-bit mono file holding `samples`.
Bytes MonoWav(Bytes samples);

void AppendU16(Bytes& bytes, std::uint16_t value);
void AppendU32(Bytes& bytes, std::uint32_t value);
Bytes Int16Samples(const std::vector<std::int16_t>& samples);
Bytes FloatSamples(const std::vector<float>& samples);

// A folder of its own for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
    std::filesystem::path Write(std::string_view name, const Bytes& bytes) const;

private:
    std::filesystem::path path_;
};

Bytes ReadFile(const std::filesystem::path& path);

}  // namespace vorn::test
