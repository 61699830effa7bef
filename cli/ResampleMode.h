// The command line's resampling mode (--resample) and readiness check
// (--check): their options' values, their help, and the check's run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Resample.h"

namespace vorn::cli {

struct ResampleRequest {
    bool Resample = false;
    bool Check = false;
    bool Stats = false;            // --check --stats
    bool ModeOptionGiven = false;  // an option that only the resampling mode takes
    bool PadGiven = false;
    resample::Options Options;
};

enum class ResampleOption { Resample, Check, Channel, Normalize, Loudness, Dither, Finish, Pad, Stats };

// Takes one of the modes' options with its value (nullptr: none given).
// Nothing when it is right, otherwise what is wrong with it.
std::optional<std::string> TakeResampleOption(ResampleOption option, const char* value, ResampleRequest& request);

// What is wrong with the combination of options, if anything.
std::optional<std::string> ResampleRequestProblem(const ResampleRequest& request, bool outputDirectory);

// The help lines of both modes, with the formats this build reads.
std::string ResampleHelp();

// Prints a readiness line per file, with --stats the figures of each ready
// prompt and of the whole set; kSuccess when every file is ready.
int RunCheck(const std::vector<std::string>& files, const ResampleRequest& request, const Console& console);

}  // namespace vorn::cli
