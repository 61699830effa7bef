// The three conversion commands. Each checks the state itself, so they may be
// called in any order at any time. Each shows its notices through the host and
// also returns how it ended, so that a caller without a screen (the command
// line) can tell the result without watching the notices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ConverterHost.h"
#include "ConverterState.h"

namespace vorn {

// A result with more than one clipped sample in this many is too loud to
// pass without a word.
inline constexpr std::uint64_t kHeavyClippingShare = 1000;

struct Outcome {
    // The error notice that ended the command; nothing when it went through.
    std::optional<Notice> Error;
    // The system's error number behind an open, read or write error; 0 if none.
    int SystemError = 0;
    // Samples the output holds that the input did not (the file ended before
    // its declared length): filled with silence.
    std::uint64_t MadeUpSamples = 0;
    // Samples the input holds beyond the longest length a WAV header can
    // describe: never converted.
    std::uint64_t DroppedSamples = 0;
    // Float samples beyond full scale (outside -1...1), which the mapping
    // wraps around: loud clicks where the recording was too loud.
    std::uint64_t WrappedSamples = 0;
    // The resampling mode: samples a header declares that the file does not
    // hold, when they outnumber those it holds: a header not to be believed,
    // so they are not made up (warned about).
    std::uint64_t MissingSamples = 0;
    // Samples a complete run wrote after the header.
    std::uint64_t SamplesWritten = 0;
    // The resampling mode's: samples clipped to full scale (a warning when
    // more than one in kHeavyClippingShare of those written), a gain held at
    // its most, channels whose mix cancels, a result near silence.
    std::uint64_t ClippedSamples = 0;
    bool GainLimited = false;
    bool ChannelsCancel = false;
    bool NearSilence = false;

    [[nodiscard]] bool Succeeded() const noexcept { return !Error; }
};

// One warning of an outcome, with its count (1 where it has none).
struct Warning {
    WarningKind Kind;
    std::uint64_t Count;
    constexpr bool operator==(const Warning&) const = default;
};

// Every warning of an outcome, in the order of warnings::kTable.
std::vector<Warning> WarningsOf(const Outcome& outcome);

// A warning in the words of one column of warnings::kTable (empty: that
// front end's log says it already).
std::string WarningLine(const Warning& warning, std::string_view WarningText::*column);

// "Select input WAV file" once a file is chosen: opens `path`, inspects its
// first 1024 bytes and, if it can be converted, keeps it open in
// state.InputFile. DroppedSamples tells how much of a file beyond 4 GiB the
// run will not reach.
Outcome InspectInput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host);
// The same for an input opened elsewhere (memory, the browser's file).
Outcome InspectInput(ConverterState& state, InputStream input, ConverterHost& host);

// "Select output WAV file" once a name is chosen: stages the output beside
// that name at once (so a name that cannot be written is refused now), and
// leaves whatever has the name as it is until a run ends complete. A file
// that already has the name is replaced then only when `mayReplace`.
Outcome OpenOutput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host,
                   bool mayReplace = true);
// The same for an output made elsewhere (memory, the browser), written directly.
Outcome OpenOutput(ConverterState& state, OutputStream output, ConverterHost& host);

// "Convert!": writes the header and converts the sample data block by block,
// then closes both files and, when every block went through, puts the output
// under its name. A run cut short (a float it cannot map, a read or a write
// error) discards the output and logs that it was not written.
Outcome Convert(ConverterState& state, ConverterHost& host);

// How every run cut short ends, the resampling mode's included: both
// selections spent, both files closed, the partial output thrown away (so
// whatever had its name stays as it was) with a log line saying so where an
// output was selected, then the notice.
Outcome EndCutShortRun(ConverterState& state, ConverterHost& host, const Notice& notice, int systemError);

// The lines the window and the web page add to the log after a run that went
// through: its warnings, if any, and the samples written.
void LogFinishedRun(const Outcome& outcome, ConverterHost& host);
// The log lines of an outcome's warnings (the window's and the page's).
void LogWarnings(const Outcome& outcome, ConverterHost& host);

}  // namespace vorn
