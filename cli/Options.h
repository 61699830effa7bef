// The command line's options, parsed with getopt_long: GNU forms
// (--out-dir=DIR, -dDIR, -qd DIR, options after the files, --) on glibc and
// mingw-w64 alike.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ResampleMode.h"

namespace vorn::cli {

struct Options {
    bool Quiet = false;
    bool NoClobber = false;
    std::optional<std::string> OutputDirectory;
    std::vector<std::string> Files;
    ResampleRequest Modes;  // --resample and --check with their options
};

struct ParsedOptions {
    enum class Action { Run, Help, Version, UsageError } Do = Action::Run;
    Options Values;
    std::string Problem;  // for UsageError
};

// `arguments` are the UTF-8 arguments after the program name.
ParsedOptions ParseOptions(const std::vector<std::string>& arguments);

}  // namespace vorn::cli
