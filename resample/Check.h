// The readiness check: is a file already in the repeater's format?
#pragma once

#include <filesystem>
#include <string>

namespace vorn::resample {

struct Readiness {
    bool Ready = false;
    std::string Reason;  // why not, when not ready
};

// Reads the file's header the way inspection does and tells whether it is a
// RIFF/WAVE, integer PCM, mono, 16000 Hz, 8-bit file whose data chunk fills
// the rest of the file.
Readiness CheckReadiness(const std::filesystem::path& file);

// "FILE: ready" or "FILE: not ready: REASON".
std::string ReadinessLine(const std::string& file, const Readiness& readiness);

}  // namespace vorn::resample
