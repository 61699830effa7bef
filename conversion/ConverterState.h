// The state of one conversion and the byte images of the WAV headers it reads
// and writes.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FileSystem.h"
#include "Stream.h"

namespace vorn {

// The records below are packed byte images of what stands in a file, copied
// byte for byte to and from disk. That only works on a little-endian host;
// every target we build for is one, and this makes sure it stays that way.
static_assert(std::endian::native == std::endian::little,
              "WAV header records are copied as little-endian byte images");

using Tag = std::array<char, 4>;

// A format chunk from its tag on: tag, length word and the 16 bytes of a plain
// PCM body. Longer (extended) chunks are read only this far.
struct FmtChunk {
    Tag ChunkId;
    std::uint32_t ChunkSize;
    std::uint16_t CompressionCode;
    std::uint16_t Channels;
    std::uint32_t SampleRate;
    std::uint32_t ByteRate;
    std::uint16_t BlockAlign;
    std::uint16_t BitsPerSample;
};

struct RiffHeader {
    Tag ChunkId;
    std::uint32_t RiffSize;
    Tag FormType;
};

struct DataHeader {
    Tag ChunkId;
    std::uint32_t DataSize;
};

// The natural alignment of these fields already leaves no gaps; the checks
// keep it so if a field is ever added or reordered.
static_assert(sizeof(FmtChunk) == 24 && offsetof(FmtChunk, ChunkSize) == 4 &&
              offsetof(FmtChunk, CompressionCode) == 8 && offsetof(FmtChunk, Channels) == 10 &&
              offsetof(FmtChunk, SampleRate) == 12 && offsetof(FmtChunk, ByteRate) == 16 &&
              offsetof(FmtChunk, BlockAlign) == 20 && offsetof(FmtChunk, BitsPerSample) == 22);
static_assert(sizeof(RiffHeader) == 12 && offsetof(RiffHeader, RiffSize) == 4 &&
              offsetof(RiffHeader, FormType) == 8);
static_assert(sizeof(DataHeader) == 8 && offsetof(DataHeader, DataSize) == 4);

inline constexpr std::size_t kOutputHeaderSize =
    sizeof(RiffHeader) + sizeof(FmtChunk) + sizeof(DataHeader);
static_assert(kOutputHeaderSize == 44);

// Everything the three commands hand to one another. Value-initialised, every
// field is zero: no streams, both flags false, all images zero.
struct ConverterState {
    InputStream InputFile;
    FmtChunk InputFormat{};
    FmtChunk OutputFormat{};
    RiffHeader OutputRiffHeader{};
    DataHeader OutputDataHeader{};
    OutputStream OutputFile;
    // Where OutputFile goes when a run ends complete; a run that does not end
    // so, a new selection and the end of the program discard it.
    StagedOutput OutputStage;
    bool OutputReady = false;
    bool InputReady = false;
    std::uint32_t DataStart = 0;
    std::uint32_t DataLength = 0;
};

// The images of the output's 44-byte header for `samples` one-byte samples:
// the controller's format, and the sizes that go with them.
struct OutputHeader {
    RiffHeader Riff;
    FmtChunk Format;
    DataHeader Data;
};
OutputHeader OutputHeaderFor(std::uint32_t samples);

// Fills InputFormat from the 24 bytes at `inputFormatChunk` and derives the
// three output images from it and `dataLength`.
void PrepareOutputHeader(ConverterState& state, std::span<const std::byte, sizeof(FmtChunk)> inputFormatChunk,
                         std::uint32_t dataLength);

// Writes the 44-byte header to OutputFile as three writes (RIFF, fmt, data).
// Returns false when a write failed.
[[nodiscard]] bool WriteOutputHeader(ConverterState& state);

}  // namespace vorn
