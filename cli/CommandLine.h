// The command-line converter: the three conversion commands run without a
// window, for one file or for a batch.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vorn::cli {

enum ExitStatus : int { kSuccess = 0, kFailure = 1, kUsageError = 2 };

struct Console {
    std::FILE* Out;         // the log lines
    std::FILE* Err;         // notices, errors, usage and the progress bar
    bool ErrIsTerminal;
};

// `arguments` are the UTF-8 arguments after the program name.
int RunCommandLine(const std::vector<std::string>& arguments, const Console& console);

}  // namespace vorn::cli
