/*
 * Cuts dropped text into lines and turns each line into at most one absolute path. A line that
 * yields none is skipped without affecting its neighbours. Plain paths pass straight through,
 * while file URIs lose their scheme and host before their escapes are decoded.
 */
#include "DroppedFiles.h"

#include <optional>

namespace tk {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A malformed escape makes the whole name doubtful: better no file than
// another file than the one dragged.
std::optional<std::string> PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Two digits must follow: for "a%4" the '%' is at 1 and only 2 characters remain, so the
        // name is refused before anything past the end is read.
        if (text.size() - i < 3) return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        // Skipping both digits means decoded text is not decoded again: "%2541" becomes "%41", not
        // "A".
        i += 2;
    }
    // A NUL would cut the name short where the system reads it.
    if (decoded.find('\0') != std::string::npos) return std::nullopt;
    return decoded;
}

std::optional<std::string> FileName(std::string_view entry) {
    // No decoding here: a '%' in a plain path is part of the name.
    if (!entry.empty() && entry.front() == '/') return std::string(entry);
    constexpr std::string_view scheme = "file:";
    if (entry.size() < scheme.size()) return std::nullopt;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        const char c = entry[i];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != scheme[i]) return std::nullopt;
    }
    std::string_view rest = entry.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // Another machine's file is not ours to open.
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with("/")) return std::nullopt;
    return PercentDecoded(rest);
}

}  // namespace

std::vector<std::string> FilesFromUriList(std::string_view text) {
    std::vector<std::string> names;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Advancing before the checks below lets them use continue without the loop seeing the
        // same line again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        if (auto name = FileName(line)) names.push_back(std::move(*name));
    }
    return names;
}

}  // namespace tk
