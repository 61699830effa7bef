// The readiness check: is a file already what the repeater controller takes?
// Only the exact 44-byte layout this converter writes counts, with sizes
// that agree with each other and with the file: a file that merely holds the
// right words somewhere is not known to load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace vorn {

struct Readiness {
    bool Ready = false;
    std::string Reason;  // what differs, when not ready
};

// From the file's first bytes (44 are looked at) and its size.
Readiness CheckReadiness(std::span<const std::byte> header, std::uint64_t fileSize);
// Opens and reads the file.
Readiness CheckReadinessOf(const std::filesystem::path& file);

// "FILE: ready" or "FILE: not ready: REASON".
std::string ReadinessLine(const std::string& file, const Readiness& readiness);

}  // namespace vorn
