// The command line's resampling mode (--resample) and readiness check
// (--check): their options, their help and how they run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLine.h"
#include "ConsoleHost.h"
#include "Resample.h"

namespace vorn::cli {

struct ResampleRequest {
    bool Resample = false;
    bool Check = false;
    bool ModeOptionGiven = false;  // an option that only the resampling mode takes
    resample::Options Options;
};

// Takes arguments[i] if it is one of the modes' options, moving i past a
// value it uses. Nothing when it is not theirs; otherwise an empty text, or
// what is wrong with it.
std::optional<std::string> TakeResampleOption(const std::vector<std::string>& arguments, std::size_t& i,
                                              ResampleRequest& request);

// The help lines of both modes, with the formats this build reads.
std::string ResampleHelp();

// Converts one file in the resampling mode; true when the output is complete.
bool ResampleOne(ConsoleHost& host, const std::filesystem::path& input, const std::filesystem::path& output,
                 const resample::Options& options);

// Prints a readiness line per file; kSuccess when every file is ready.
int RunCheck(const std::vector<std::string>& files, const Console& console);

}  // namespace vorn::cli
