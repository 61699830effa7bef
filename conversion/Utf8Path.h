// File names travel as UTF-8 strings (command line, toolkit). A path made from
// a plain char string would read them in the ANSI code page on Windows and
// lose every other character; through char8_t they stay intact everywhere.
#pragma once

#include <filesystem>
#include <string>

namespace vorn {

inline std::filesystem::path PathFromUtf8(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace vorn
