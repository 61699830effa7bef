// What the command-line converter needs to know of the terminal.
#pragma once

#include <cstdio>

namespace vorn::cli {

// True when `stream` is shown on a terminal (and so may carry a progress bar).
bool IsTerminal(std::FILE* stream);

}  // namespace vorn::cli
