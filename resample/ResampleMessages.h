// Every notice and log label of the resampling mode, once.
#pragma once

#include <string_view>

namespace vorn::resample {

// Notices (the input's caption unless said otherwise).
inline constexpr std::string_view kCannotRead = "Cannot read this file: ";  // + libsndfile's reason
inline constexpr std::string_view kNoSuchChannel = "The file has no channel ";  // + N
inline constexpr std::string_view kNotANumber =
    "The file holds a sample that is not a number or is infinite; it cannot be converted.";
inline constexpr std::string_view kTooLong = "The output would exceed the 4 GiB a WAV file can hold.";
inline constexpr std::string_view kResamplerFailed = "Resampling failed: ";  // + libsoxr's reason
inline constexpr std::string_view kNotInThisBuild = "The resampling mode is not in this build.";
inline constexpr std::string_view kLibrariesMissing =
    "The resampling mode needs libsndfile, libsoxr and libebur128: ";  // + the system's reason

// Log labels: one fact per line.
inline constexpr std::string_view kLogFormat = "Input format: ";
inline constexpr std::string_view kLogEncoding = "Sample format: ";
inline constexpr std::string_view kLogRate = "Sample rate: ";
inline constexpr std::string_view kLogChannels = "Number of channels: ";
inline constexpr std::string_view kLogMixed = "Channels: mixed to mono by their mean";
inline constexpr std::string_view kLogMono = "Channels: mono";
inline constexpr std::string_view kLogChannelUsed = "Channel used: ";
inline constexpr std::string_view kLogResampled = "Resampled to 16000 Hz (libsoxr, very high quality)";
inline constexpr std::string_view kLogNotResampled = "Resampling: none, already 16000 Hz";
inline constexpr std::string_view kLogLevelAsIs = "Level: left as it is";
inline constexpr std::string_view kLogPeakBefore = "Peak before levelling (dBFS): ";
inline constexpr std::string_view kLogLoudnessBefore = "Integrated loudness before levelling (LUFS): ";
inline constexpr std::string_view kLogLoudnessUnmeasurable =
    "Integrated loudness: not measurable (silent or shorter than 0.4 s), level left as it is";
inline constexpr std::string_view kLogSilent = "Peak: silent, level left as it is";
inline constexpr std::string_view kLogGain = "Gain (dB): ";
inline constexpr std::string_view kLogPeakLimited = "Gain lowered to keep the peak at -1 dBFS";
inline constexpr std::string_view kLogClipped = "Samples clipped to full scale: ";
inline constexpr std::string_view kLogDither = "Dither: triangular, one output step";
inline constexpr std::string_view kLogOutputSamples = "Output samples: ";

}  // namespace vorn::resample
