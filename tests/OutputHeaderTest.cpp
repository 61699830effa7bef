/*
 * Checks the 44-byte output header in two ways: built from a sample count alone, and derived from
 * an input's format chunk and data length. In both, the RIFF, format and data parts are copied one
 * after another into a byte image and compared with ExpectedHeader. The last tests cover an
 * extended input format and a bit depth with no conversion.
 */
#include <array>
#include <cstring>

#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

// Builds the 24 bytes of a fmt chunk. Byte rate and block align stay at 64000 and 4 whatever the
// arguments, so the expected sizes can come only from bits and channels. A larger chunkSize
// changes the declared size alone; no extension bytes follow.
std::array<std::byte, sizeof(FmtChunk)> FormatChunk(std::uint16_t bits, std::uint16_t channels,
                                                   std::uint32_t chunkSize = 16) {
    Bytes bytes{'f', 'm', 't', ' '};
    AppendU32(bytes, chunkSize);
    AppendU16(bytes, 1);
    AppendU16(bytes, channels);
    AppendU32(bytes, 16000);
    AppendU32(bytes, 64000);
    AppendU16(bytes, 4);
    AppendU16(bytes, bits);
    std::array<std::byte, sizeof(FmtChunk)> chunk;
    std::memcpy(chunk.data(), bytes.data(), chunk.size());
    return chunk;
}

// The header of the controller's format for any count, as it stands in a
// file: the images written in the plain mode's order give ExpectedHeader's
// bytes (which the plain mode's runs are checked against).
TEST(OutputHeaderFor, IsTheControllersFormatWithItsSizes) {
    // The last value is the largest count whose RIFF size, count + 36, still fits in 32 bits.
    for (const std::uint32_t samples : {0u, 1u, 8000u, 0xFFFFFFFFu - 36}) {
        const OutputHeader header = OutputHeaderFor(samples);
        Bytes bytes(kOutputHeaderSize);
        std::memcpy(bytes.data(), &header.Riff, sizeof header.Riff);
        std::memcpy(bytes.data() + sizeof header.Riff, &header.Format, sizeof header.Format);
        std::memcpy(bytes.data() + sizeof header.Riff + sizeof header.Format, &header.Data, sizeof header.Data);
        EXPECT_EQ(bytes, ExpectedHeader(samples)) << samples;
    }
}

struct SizeCase {
    std::uint16_t Bits;
    std::uint16_t Channels;
    std::uint32_t DataLength;
    std::uint32_t DataSize;  // one output byte per whole input frame
};

// Odd lengths show that partial frames are dropped: 1026 bytes of 16-bit stereo make 256 frames of
// 4 bytes with 2 left over.
constexpr SizeCase kSizeCases[] = {
    {16, 1, 101, 50},
    {16, 2, 1026, 256},
    {32, 1, 1027, 256},
    {32, 2, 800, 100},
    {8, 2, 7, 3},
    {16, 1, 0, 0},
    {16, 1, 0xFFFFFFFF, 0x7FFFFFFF},
};

TEST(PrepareOutputHeader, DerivesTheSizesFromTheInputFormat) {
    for (const auto& c : kSizeCases) {
        SCOPED_TRACE(testing::Message() << c.Bits << " bits, " << c.Channels << " channels, " << c.DataLength);
        ConverterState state{};
        PrepareOutputHeader(state, FormatChunk(c.Bits, c.Channels), c.DataLength);
        EXPECT_EQ(state.OutputDataHeader.DataSize, c.DataSize);
        // 36 is the 44-byte header without the RIFF tag and the size field itself.
        EXPECT_EQ(state.OutputRiffHeader.RiffSize, c.DataSize + 36);
        EXPECT_EQ(state.InputFormat.BitsPerSample, c.Bits);
        EXPECT_EQ(state.InputFormat.Channels, c.Channels);

        Bytes image(kOutputHeaderSize);
        std::memcpy(image.data(), &state.OutputRiffHeader, 12);
        std::memcpy(image.data() + 12, &state.OutputFormat, 24);
        std::memcpy(image.data() + 36, &state.OutputDataHeader, 8);
        EXPECT_EQ(image, ExpectedHeader(c.DataSize));
    }
}

TEST(PrepareOutputHeader, AnExtendedFormatChunkStillGivesAPlainOne) {
    ConverterState state{};
    PrepareOutputHeader(state, FormatChunk(32, 1, 40), 400);
    EXPECT_EQ(state.InputFormat.ChunkSize, 40u);
    EXPECT_EQ(state.OutputFormat.ChunkSize, 16u);
    EXPECT_EQ(state.OutputDataHeader.DataSize, 100u);
}

// The input format is updated even when no output size can be derived, so afterwards the sizes may
// belong to an earlier input: here 24 bits stand beside the 50 samples of the 16-bit one.
TEST(PrepareOutputHeader, AFormatWithoutAConversionKeepsTheEarlierSize) {
    ConverterState state{};
    PrepareOutputHeader(state, FormatChunk(16, 1), 101);
    PrepareOutputHeader(state, FormatChunk(24, 1), 3000);
    EXPECT_EQ(state.OutputDataHeader.DataSize, 50u);
    EXPECT_EQ(state.OutputRiffHeader.RiffSize, 86u);
    EXPECT_EQ(state.InputFormat.BitsPerSample, 24u);
}

}  // namespace
}  // namespace vorn::test
