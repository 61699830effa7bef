#include <cstring>

#include "ConverterState.h"
#include "SampleMapping.h"

namespace vorn {

namespace {

constexpr Tag kRiffTag{'R', 'I', 'F', 'F'};
constexpr Tag kWaveTag{'W', 'A', 'V', 'E'};
constexpr Tag kFmtTag{'f', 'm', 't', ' '};
constexpr Tag kDataTag{'d', 'a', 't', 'a'};

// Bytes of the RIFF chunk that precede the samples, after the RIFF size word:
// "WAVE", the 24-byte format chunk and the 8-byte data header.
constexpr std::uint32_t kRiffSizeOverhead = 36;

// The one format the repeater controller takes: integer PCM, mono, 16 kHz,
// 8 bits, so one byte per frame and 16000 bytes per second.
constexpr FmtChunk kOutputFormat{kFmtTag, 16, 1, 1, 16000, 16000, 1, 8};

}  // namespace

OutputHeader OutputHeaderFor(std::uint32_t samples) {
    return {{kRiffTag, samples + kRiffSizeOverhead, kWaveTag}, kOutputFormat, {kDataTag, samples}};
}

void PrepareOutputHeader(ConverterState& state, std::span<const std::byte, sizeof(FmtChunk)> inputFormatChunk,
                         std::uint32_t dataLength) {
    std::memcpy(&state.InputFormat, inputFormatChunk.data(), sizeof(FmtChunk));
    // One output byte per whole input frame; a partial frame at the end is
    // dropped. A format without a conversion keeps the size it had.
    std::uint32_t samples = state.OutputDataHeader.DataSize;
    if (const auto format = BlockFormatFor(state.InputFormat.BitsPerSample, state.InputFormat.Channels)) {
        samples = dataLength / format->FrameSize;
    }
    const OutputHeader header = OutputHeaderFor(samples);
    state.OutputRiffHeader = header.Riff;
    state.OutputFormat = header.Format;
    state.OutputDataHeader = header.Data;
}

bool WriteOutputHeader(ConverterState& state) {
    OutputStream& out = state.OutputFile;
    return out.Write(&state.OutputRiffHeader, sizeof(RiffHeader)) &&
           out.Write(&state.OutputFormat, sizeof(FmtChunk)) &&
           out.Write(&state.OutputDataHeader, sizeof(DataHeader));
}

}  // namespace vorn
