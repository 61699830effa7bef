// The three conversion commands. Each checks the state itself, so they may be
// called in any order at any time. Each shows its notices through the host and
// also returns how it ended, so that a caller without a screen (the command
// line) can tell the result without watching the notices.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "ConverterHost.h"
#include "ConverterState.h"

namespace vorn {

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

    [[nodiscard]] bool Succeeded() const noexcept { return !Error; }
};

// "Select input WAV file" once a file is chosen: opens `path`, inspects its
// first 1024 bytes and, if it can be converted, keeps it open in
// state.InputFile. DroppedSamples tells how much of a file beyond 4 GiB the
// run will not reach.
Outcome InspectInput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host);

// "Select output WAV file" once a name is chosen: creates (or empties) the
// file at once.
Outcome OpenOutput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host);
// The same for a stream the caller opened itself (for instance a temporary
// file that it renames when the run has ended); `stream` must be open.
Outcome OpenOutput(ConverterState& state, Stream stream, ConverterHost& host);

// "Convert!": writes the header and converts the sample data block by block,
// then closes both files. Throws ConversionError(kInvalidFloatMessage) for a
// float sample it cannot map, after closing both files.
Outcome Convert(ConverterState& state, ConverterHost& host);

}  // namespace vorn
