#include <algorithm>
#include <array>
#include <string>

#include "Commands.h"
#include "ProgressScale.h"
#include "SampleMapping.h"

namespace vorn {

namespace {

constexpr std::uint32_t kBlockSize = 1024;
constexpr std::uint8_t kSilence = 128;

// Both selections are spent and both files released, whichever way a run ends.
void Finish(ConverterState& state) {
    state.OutputReady = false;
    state.InputReady = false;
    state.InputFile.Close();
    state.OutputFile.Close();
}

}  // namespace

Outcome Convert(ConverterState& state, ConverterHost& host) {
    if (!state.InputReady) {
        host.ShowNotice(notices::kInputNotOpen);
        return {.Error = notices::kInputNotOpen};
    }
    if (!state.OutputReady) {
        host.ShowNotice(notices::kOutputNotOpen);
        return {.Error = notices::kOutputNotOpen};
    }
    // The output is staged, so the file it replaces may have been chosen as
    // the input since: committing would then destroy the recording.
    if (state.OutputStage.IsPending() && state.InputFile.IsSameFileAs(state.OutputStage.Final())) {
        host.ShowNotice(notices::kSameAsInput);
        return {.Error = notices::kSameAsInput};
    }

    // 64-bit, so that a length taken from the file's real size cannot wrap.
    std::uint64_t position = state.DataStart;
    std::uint32_t remaining = state.DataLength;
    const ProgressScale scale(state.DataStart, state.DataLength);
    const auto format = BlockFormatFor(state.InputFormat.BitsPerSample, state.InputFormat.Channels);
    Stream& input = state.InputFile;
    Stream& output = state.OutputFile;
    const auto writeError = [&] {
        const int error = output.LastError();
        return EndCutShortRun(state, host, notices::kOutputWriteError, error);
    };

    if (!WriteOutputHeader(state)) return writeError();
    // Inspection may have buffered far more than the header; the run reads
    // the file as it is now.
    input.DiscardReadBuffer();

    Outcome outcome;
    std::array<std::uint8_t, kBlockSize> ConversionBlock;
    std::array<std::uint8_t, kBlockSize> OutputBuffer;
    while (remaining > 0) {
        // The bar shows the block's offset in the input file, not the bytes done.
        host.SetProgressPosition(scale(position));
        const std::uint32_t blockSize = std::min(remaining, kBlockSize);
        const std::size_t delivered = input.SeekTo(position) ? input.Read(ConversionBlock.data(), blockSize) : 0;
        // A read error is not the end of the file: nothing of it may pass
        // for silence.
        if (input.HasError()) {
            const int error = input.LastError();
            return EndCutShortRun(state, host, notices::kInputReadError, error);
        }
        position += blockSize;
        remaining -= blockSize;
        if (!format) continue;

        // The sample count follows the declared length, not what the read
        // delivered: frames the file does not hold become silence.
        const std::size_t frames = blockSize / format->FrameSize;
        const std::size_t held = delivered / format->FrameSize;
        std::size_t beyond = 0;
        const auto converted = ConvertBlock(
            *format, std::span<const std::uint8_t>(ConversionBlock.data(), held * format->FrameSize), OutputBuffer,
            &beyond);
        if (!converted) return EndCutShortRun(state, host, notices::kInvalidFloat, 0);
        outcome.WrappedSamples += beyond;
        std::fill(OutputBuffer.begin() + static_cast<std::ptrdiff_t>(held),
                  OutputBuffer.begin() + static_cast<std::ptrdiff_t>(frames), kSilence);
        outcome.MadeUpSamples += frames - held;
        if (!output.Write(OutputBuffer.data(), frames)) return writeError();
        outcome.SamplesWritten += frames;
    }

    // The output's last flush, then its name: either may fail.
    if (!output.Close()) return EndCutShortRun(state, host, notices::kOutputWriteError, output.LastError());
    if (int error = 0; !state.OutputStage.Commit(error)) {
        return EndCutShortRun(state, host, notices::kOutputWriteError, error);
    }
    Finish(state);
    return outcome;
}

Outcome EndCutShortRun(ConverterState& state, ConverterHost& host, const Notice& notice, int systemError) {
    const bool hadOutput = state.OutputReady;
    Finish(state);
    state.OutputStage.Discard();
    if (hadOutput) host.AddLogLine(loglines::kOutputNotWritten);
    host.ShowNotice(notice);
    return {.Error = notice, .SystemError = systemError};
}

void LogFinishedRun(const Outcome& outcome, ConverterHost& host) {
    if (!outcome.Succeeded()) return;
    if (outcome.WrappedSamples > 0) {
        host.AddLogLine(Fill(loglines::kWrapped, std::to_string(outcome.WrappedSamples)));
    }
    host.AddLogLine(Fill(loglines::kOutputWritten, std::to_string(outcome.SamplesWritten)));
}

}  // namespace vorn
