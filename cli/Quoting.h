// File names on the console, quoted as GNU tools quote them
// (ls --quoting-style=shell-escape), so that a name holding escape sequences
// or line breaks can neither take over the terminal nor forge a line.
#pragma once

#include <string>
#include <string_view>

namespace vorn::cli {

// `name` as is when it holds nothing special; otherwise in single quotes,
// with control characters and bytes that are not UTF-8 as $'\n' or $'\033'.
// `backslashIsSeparator`: Windows names are full of backslashes that need no
// quoting there.
std::string ShellQuoted(std::string_view name, bool backslashIsSeparator = false);

}  // namespace vorn::cli
