// The containers of phone and messenger recordings (MP4 and its kin, WebM and
// Matroska, AMR), told by their own bytes: which of FFmpeg's demuxers opens
// one, and what the log calls it. Needs no library, so that a front end that
// decodes such a file itself names it as the command line does.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Stream.h"

namespace vorn::resample {

// The codecs of these containers, as the log names them.
inline constexpr std::string_view kCodecAac = "AAC";
inline constexpr std::string_view kCodecAlac = "ALAC";
inline constexpr std::string_view kCodecOpus = "Opus";
inline constexpr std::string_view kCodecVorbis = "Vorbis";
inline constexpr std::string_view kCodecAmrNb = "AMR-NB";
inline constexpr std::string_view kCodecAmrWb = "AMR-WB";

struct Container {
    const char* Demuxer;  // FFmpeg's name
    std::string Name;     // as the log says it ("MP4", "WebM")
};

// How many of a file's first bytes ContainerOf needs.
inline constexpr std::size_t kContainerHeadBytes = 64;

// The container a file's first bytes start; nothing for any other file.
std::optional<Container> ContainerOf(std::span<const std::byte> head);

// What the log calls the file, from its bytes alone: "AAC in MP4" where the
// container's index names its sound's codec (MP4 and its kin, AMR), else the
// container alone ("WebM"); nothing for a file of none of these containers.
std::optional<std::string> FormatOf(InputStream& stream);

}  // namespace vorn::resample
