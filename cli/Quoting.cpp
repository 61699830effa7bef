/*
 * Quotes a file name in shell syntax, with control characters and bytes that are not valid UTF-8
 * written as escapes. ShellQuoted scans the name twice with Utf8Length: first to see whether it
 * needs quoting at all, then to build the quoted form. A length of 0 marks a byte to be escaped
 * alone, so both scans move on by one byte there and by a whole character elsewhere.
 */
#include "Quoting.h"

#include <cstdint>
#include <cstdio>

namespace vorn::cli {

namespace {

// The length of the valid UTF-8 character at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs at least one byte; ShellQuoted calls this only while its index is inside the name.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
    else return 0;
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        // For the bytes C3 89 the lead leaves 3, and 3 << 6 | 9 gives 0xC9, the letter É.
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // Overlong forms, surrogates and beyond U+10FFFF are not characters.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    // C1 controls (U+0080...U+009F) act on terminals as ESC sequences do.
    if (code >= 0x80 && code <= 0x9F) return 0;
    return length;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Characters a POSIX shell would take for something other than a letter.
bool IsShellSpecial(char c, bool backslashIsSeparator) {
    // Where it separates folders, a backslash alone does not cause quoting.
    if (c == '\\') return !backslashIsSeparator;
    static constexpr std::string_view kSpecial = " \t!\"#$&'()*;<>?[]^`{|}~";
    return kSpecial.find(c) != std::string_view::npos;
}

std::string Escaped(unsigned char c) {
    switch (c) {
        case '\a': return "\\a";
        case '\b': return "\\b";
        case '\t': return "\\t";
        case '\n': return "\\n";
        case '\v': return "\\v";
        case '\f': return "\\f";
        case '\r': return "\\r";
        default: {
            char octal[8];
            // Padded to three digits: ESC (0x1B) becomes \033 and the byte 0xFF becomes \377.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            return octal;
        }
    }
}

}  // namespace

std::string ShellQuoted(std::string_view name, bool backslashIsSeparator) {
    // An empty name counts as special, or it would vanish from the printed line; the second loop
    // then adds nothing and the final return supplies ''.
    bool special = name.empty();
    bool unprintable = false;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = Utf8Length(name.substr(i));
        if (length == 0 || (length == 1 && IsControl(static_cast<unsigned char>(name[i])))) {
            unprintable = true;
            ++i;
            continue;
        }
        if (length == 1 && IsShellSpecial(name[i], backslashIsSeparator)) special = true;
        i += length;
    }
    if (!special && !unprintable) return std::string(name);

    // Printable runs in single quotes (a quote itself as \'), the rest as
    // $'...' escapes: 'a'$'\n''b'.
    std::string quoted;
    bool inQuotes = false;
    const auto open = [&] {
        if (!inQuotes) quoted += '\'';
        inQuotes = true;
    };
    const auto close = [&] {
        if (inQuotes) quoted += '\'';
        inQuotes = false;
    };
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = Utf8Length(name.substr(i));
        const auto c = static_cast<unsigned char>(name[i]);
        if (length == 0 || (length == 1 && IsControl(c))) {
            close();
            quoted += "$'" + Escaped(c) + "'";
            ++i;
        } else if (c == '\'') {
            // A single-quoted run cannot hold a quote, so the run ends first: it's becomes
            // 'it'\''s'.
            close();
            quoted += "\\'";
            ++i;
        } else {
            open();
            quoted.append(name.substr(i, length));
            i += length;
        }
    }
    close();
    return quoted.empty() ? "''" : quoted;
}

}  // namespace vorn::cli
