#include <algorithm>
#include <array>

#include "Commands.h"
#include "ProgressScale.h"
#include "SampleMapping.h"

namespace vorn {

namespace {

constexpr std::uint32_t kBlockSize = 1024;
constexpr std::uint8_t kSilence = 128;

constexpr std::string_view kInputNotOpen = "Input file not open.";
constexpr std::string_view kOutputNotOpen = "Output file not open.";
constexpr std::string_view kWriteError = "File write error";
constexpr std::string_view kInvalidFloat = "Invalid floating point operation";

// Both selections are spent and both files released, whichever way a run ends.
// Returns false when the output's final flush failed.
bool Finish(ConverterState& state) {
    state.OutputReady = false;
    state.InputReady = false;
    state.InputFile.Close();
    return state.OutputFile.Close();
}

void FailWrite(ConverterState& state, ConverterHost& host) {
    Finish(state);
    host.ShowNotice(kWriteError, kOutputErrorCaption);
}

}  // namespace

void Convert(ConverterState& state, ConverterHost& host) {
    if (!state.InputReady) return host.ShowNotice(kInputNotOpen, kInputErrorCaption);
    if (!state.OutputReady) return host.ShowNotice(kOutputNotOpen, kOutputErrorCaption);

    // 64-bit, so that a length taken from the file's real size cannot wrap.
    std::uint64_t position = state.DataStart;
    std::uint32_t remaining = state.DataLength;
    const ProgressScale scale(state.DataStart, state.DataLength);
    const auto format = BlockFormatFor(state.InputFormat.BitsPerSample, state.InputFormat.Channels);

    if (!WriteOutputHeader(state)) return FailWrite(state, host);
    // Inspection may have buffered far more than the header; the run reads
    // the file as it is now.
    state.InputFile.DiscardReadBuffer();

    std::array<std::uint8_t, kBlockSize> ConversionBlock;
    std::array<std::uint8_t, kBlockSize> OutputBuffer;
    while (remaining > 0) {
        // The bar shows the block's offset in the input file, not the bytes done.
        host.SetProgressPosition(scale(position));
        const std::uint32_t blockSize = std::min(remaining, kBlockSize);
        const std::size_t delivered =
            state.InputFile.SeekTo(position) ? state.InputFile.Read(ConversionBlock.data(), blockSize) : 0;
        position += blockSize;
        remaining -= blockSize;
        if (!format) continue;

        // The sample count follows the declared length, not what the read
        // delivered: frames the file does not hold become silence.
        const std::size_t frames = blockSize / format->FrameSize;
        const std::size_t held = delivered / format->FrameSize;
        const auto converted = ConvertBlock(
            *format, std::span<const std::uint8_t>(ConversionBlock.data(), held * format->FrameSize), OutputBuffer);
        if (!converted) {
            // The block in progress is not written; the output keeps the
            // header and the whole blocks before it.
            Finish(state);
            throw ConversionError(std::string(kInvalidFloat));
        }
        std::fill(OutputBuffer.begin() + static_cast<std::ptrdiff_t>(held),
                  OutputBuffer.begin() + static_cast<std::ptrdiff_t>(frames), kSilence);
        if (!state.OutputFile.Write(OutputBuffer.data(), frames)) return FailWrite(state, host);
    }

    if (!Finish(state)) host.ShowNotice(kWriteError, kOutputErrorCaption);
}

}  // namespace vorn
