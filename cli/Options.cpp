#include "Options.h"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <utility>
#include <string_view>

namespace vorn::cli {

namespace {

// Long-only options take values above the range of characters.
enum LongOnly : int { kVersion = 256, kCheck, kChannel, kNormalize, kLoudness, kDither, kFinish, kPad, kStats };

// To add an option: a row here, its letter in kShortOptions if it has one,
// and a case in ParseOptions.
constexpr std::array kLongOptions{
    option{"out-dir", required_argument, nullptr, 'd'},
    option{"quiet", no_argument, nullptr, 'q'},
    option{"no-clobber", no_argument, nullptr, 'n'},
    option{"help", no_argument, nullptr, 'h'},
    option{"version", no_argument, nullptr, kVersion},
    option{"resample", no_argument, nullptr, 'R'},
    option{"channel", required_argument, nullptr, kChannel},
    option{"normalize", optional_argument, nullptr, kNormalize},
    option{"loudness", required_argument, nullptr, kLoudness},
    option{"dither", no_argument, nullptr, kDither},
    option{"finish", no_argument, nullptr, kFinish},
    option{"pad", required_argument, nullptr, kPad},
    option{"check", no_argument, nullptr, kCheck},
    option{"stats", no_argument, nullptr, kStats},
    option{nullptr, 0, nullptr, 0},
};
// The resampling mode's options, by what getopt_long returns for them.
constexpr std::array<std::pair<int, ResampleOption>, 9> kResampleOptions{{
    {'R', ResampleOption::Resample},
    {kCheck, ResampleOption::Check},
    {kChannel, ResampleOption::Channel},
    {kNormalize, ResampleOption::Normalize},
    {kLoudness, ResampleOption::Loudness},
    {kDither, ResampleOption::Dither},
    {kFinish, ResampleOption::Finish},
    {kPad, ResampleOption::Pad},
    {kStats, ResampleOption::Stats},
}};
// Leading ':': a missing argument is told apart from an unknown option.
constexpr char kShortOptions[] = ":d:qnhR";

// "-d/--out-dir": C libraries differ in what they leave in argv after a
// missing argument, but all of them set optopt to the option's value.
std::string OptionName(int value) {
    for (const option& row : kLongOptions) {
        if (row.name == nullptr || row.val != value) continue;
        const std::string longName = std::string("--") + row.name;
        return value < kVersion ? std::string{'-', static_cast<char>(value), '/'} + longName : longName;
    }
    return "?";
}

}  // namespace

ParsedOptions ParseOptions(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies{"vorn-wav-convert"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    ParsedOptions parsed;
    Options& options = parsed.Values;
    const auto usageError = [&](std::string problem) {
        parsed.Do = ParsedOptions::Action::UsageError;
        parsed.Problem = std::move(problem);
        return parsed;
    };
    // getopt keeps its place in globals: 0 starts it afresh, also on a second
    // call in the same process.
    optind = 0;
    opterr = 0;
    // The argument getopt_long has just passed.
    const auto previous = [&] { return std::string(argv[static_cast<std::size_t>(optind - 1)]); };
    int choice;
    while ((choice = getopt_long(argc, argv.data(), kShortOptions, kLongOptions.data(), nullptr)) != -1) {
        switch (choice) {
            case 'd':
                // An unset variable ("-d $OUTDIR") must not mean the current folder.
                if (*optarg == '\0') return usageError("the output folder must not be empty");
                options.OutputDirectory = optarg;
                break;
            case 'q': options.Quiet = true; break;
            case 'n': options.NoClobber = true; break;
            case 'h': parsed.Do = ParsedOptions::Action::Help; return parsed;
            case 'R':
            case kCheck:
            case kChannel:
            case kNormalize:
            case kLoudness:
            case kDither:
            case kFinish:
            case kPad:
            case kStats: {
                const auto which = std::find_if(kResampleOptions.begin(), kResampleOptions.end(),
                                                [&](const auto& row) { return row.first == choice; })->second;
                if (auto problem = TakeResampleOption(which, optarg, options.Modes)) return usageError(*problem);
                break;
            }
            case kVersion: parsed.Do = ParsedOptions::Action::Version; return parsed;
            case ':': return usageError("option " + OptionName(optopt) + " needs an argument");
            default: {
                // An unknown short option is in optopt; a long one only in argv.
                const std::string shown = optopt != 0 ? std::string{'-', static_cast<char>(optopt)}
                                                      : previous();
                return usageError("unknown option " + shown);
            }
        }
    }
    for (auto i = static_cast<std::size_t>(optind); i < copies.size(); ++i) options.Files.emplace_back(argv[i]);
    return parsed;
}

}  // namespace vorn::cli
