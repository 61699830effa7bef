#include <algorithm>
#include <string>

#include "Commands.h"
#include "ProgressScale.h"
#include "SampleMapping.h"

namespace vorn {

namespace {

constexpr std::uint32_t kBlockSize = 1024;
// As many whole blocks as one span of the streams holds.
constexpr std::uint32_t kSpanSize = StreamBuffer::kSpanLimit / kBlockSize * kBlockSize;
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
    InputStream& input = state.InputFile;
    OutputStream& output = state.OutputFile;
    const auto writeError = [&] {
        const int error = output.LastError();
        return EndCutShortRun(state, host, notices::kOutputWriteError, error);
    };

    if (!WriteOutputHeader(state)) return writeError();
    // Inspection may have read far more than the header; the run reads the
    // file as it is now.
    input.DiscardReadBuffer();

    Outcome outcome;
    while (remaining > 0) {
        // Whole blocks at a time straight out of the input's span, converted
        // straight into the output's buffer: one read and one write for many
        // blocks, and no copy in between.
        const std::uint32_t spanSize = std::min<std::uint32_t>(remaining, kSpanSize);
        const std::span<const std::byte> span = input.ReadSpan(position, spanSize);
        const std::size_t frameSize = format ? format->FrameSize : 1;
        const std::span<std::byte> out = output.WriteSpace(format ? (spanSize + frameSize - 1) / frameSize : 0);
        if (format && out.empty()) return writeError();
        std::size_t produced = 0;
        // Ends the run cut short, after handing on the blocks before the one
        // that stopped it, as a block-by-block run would have written them.
        const auto stop = [&](const Notice& notice, int error) {
            output.Commit(produced);
            return EndCutShortRun(state, host, notice, error);
        };
        for (std::uint32_t done = 0; done < spanSize;) {
            // The bar shows the block's offset in the input file, not the bytes done.
            host.SetProgressPosition(scale(position));
            const std::uint32_t blockSize = std::min(spanSize - done, kBlockSize);
            const std::size_t delivered = span.size() > done ? std::min<std::size_t>(span.size() - done, blockSize) : 0;
            // A read error is not the end of the file: nothing of it may pass
            // for silence.
            if (delivered < blockSize && input.HasError()) return stop(notices::kInputReadError, input.LastError());
            position += blockSize;
            remaining -= blockSize;
            if (format) {
                // The sample count follows the declared length, not what the
                // read delivered: frames the file does not hold become silence.
                const std::size_t frames = blockSize / frameSize;
                const std::size_t held = delivered / frameSize;
                auto* converted = reinterpret_cast<std::uint8_t*>(out.data()) + produced;
                std::size_t beyond = 0;
                const auto block = held > 0 ? span.subspan(done, held * frameSize) : std::span<const std::byte>{};
                if (!ConvertBlock(*format,
                                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()),
                                                                block.size()),
                                  std::span<std::uint8_t>(converted, frames), &beyond)) {
                    return stop(notices::kInvalidFloat, 0);
                }
                outcome.WrappedSamples += beyond;
                std::fill(converted + held, converted + frames, kSilence);
                outcome.MadeUpSamples += frames - held;
                produced += frames;
            }
            done += blockSize;
        }
        output.Commit(produced);
        outcome.SamplesWritten += produced;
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

std::vector<Warning> WarningsOf(const Outcome& outcome) {
    std::vector<Warning> found;
    // Said once: as a warning when heavy, else only beside the file's name.
    const bool heavilyClipped = outcome.ClippedSamples * kHeavyClippingShare > outcome.SamplesWritten;
    for (const WarningText& text : warnings::kTable) {
        std::uint64_t count = 0;
        switch (text.Kind) {
            case WarningKind::Dropped: count = outcome.DroppedSamples; break;
            case WarningKind::DeclaredFarMore: count = outcome.MissingSamples; break;
            case WarningKind::HeavilyClipped: count = heavilyClipped ? outcome.ClippedSamples : 0; break;
            case WarningKind::Cancelled: count = outcome.ChannelsCancel ? 1 : 0; break;
            case WarningKind::NearSilence: count = outcome.NearSilence ? 1 : 0; break;
            case WarningKind::Wrapped: count = outcome.WrappedSamples; break;
            case WarningKind::MadeUp: count = outcome.MadeUpSamples; break;
            case WarningKind::Clipped: count = heavilyClipped ? 0 : outcome.ClippedSamples; break;
            case WarningKind::GainLimited: count = outcome.GainLimited ? 1 : 0; break;
        }
        if (count > 0) found.push_back({text.Kind, count});
    }
    return found;
}

std::string WarningLine(const Warning& warning, std::string_view WarningText::*column) {
    const WarningText& text = warnings::TextOf(warning.Kind);
    std::string line = Fill(text.*column, std::to_string(warning.Count));
    if (column == &WarningText::Console && !line.empty() && !text.ConsoleCaption.empty()) {
        line = std::string(text.ConsoleCaption) + ": " + line;
    }
    return line;
}

void LogWarnings(const Outcome& outcome, ConverterHost& host) {
    for (const Warning& warning : WarningsOf(outcome)) {
        if (const std::string line = WarningLine(warning, &WarningText::Log); !line.empty()) host.AddLogLine(line);
    }
}

void LogFinishedRun(const Outcome& outcome, ConverterHost& host) {
    if (!outcome.Succeeded()) return;
    LogWarnings(outcome, host);
    host.AddLogLine(Fill(loglines::kOutputWritten, std::to_string(outcome.SamplesWritten)));
}

}  // namespace vorn
