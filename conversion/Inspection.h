// Inspection as a pure function of the input's first bytes and its size: the
// header facts, or the notice that refuses the file. InspectInput (Commands.h)
// does the reading, the logging and the notices around it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ConverterState.h"
#include "Messages.h"

namespace vorn {

// Only the start of the file is examined: the structure is read from its first
// 1024 bytes and the tags are searched below offset 512, whatever chunks the
// file really holds.
inline constexpr std::size_t kHeaderBufferSize = 1024;

struct HeaderFacts {
    // Where the "fmt " tag stands; once found, the six field lines are due.
    std::optional<std::size_t> FmtOffset;
    FmtChunk Format{};
    // The stereo notice is due (before the data search).
    bool Stereo = false;
    // The notice that refuses the file; nothing when it is accepted.
    std::optional<Notice> Rejection;
    std::uint32_t DataStart = 0;
    std::uint32_t DataLength = 0;
    // Samples held beyond the longest length a header can describe.
    std::uint64_t DroppedSamples = 0;
};

// `header` is what the file's first 1024 bytes read as (fewer bytes count as
// zeros); `fileSize` is the whole file's size.
HeaderFacts InspectHeader(std::span<const std::byte> header, std::uint64_t fileSize);

}  // namespace vorn
