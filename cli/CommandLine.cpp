#include "CommandLine.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "ConsoleHost.h"
#include "ResampleMode.h"
#include "Utf8Path.h"

namespace vorn::cli {

namespace {

constexpr std::string_view kProgram = "vorn-wav-convert";

constexpr std::string_view kUsage =
    "Usage: vorn-wav-convert [-q] [-R [LEVEL...]] INPUT OUTPUT\n"
    "       vorn-wav-convert [-q] [-R [LEVEL...]] -d DIR INPUT...\n"
    "       vorn-wav-convert --check FILE...\n"
    "Converts 16 kHz WAV files (16-bit integer or 32-bit float, mono or stereo)\n"
    "to 16 kHz, 8-bit unsigned, mono WAV files for the VORN Repeater Controller.\n"
    "\n"
    "  -d, --out-dir DIR  convert every INPUT to DIR, keeping its file name\n"
    "  -q, --quiet        do not print the log lines\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "%s"
    "\n"
    "The log lines go to standard output, every notice to standard error.\n"
    "Exit status: 0 when every output was written, 1 when a file was refused\n"
    "or a conversion failed, 2 for a usage error.\n";

struct Request {
    bool Quiet = false;
    ResampleRequest Modes;
    std::optional<std::string> OutputDirectory;
    std::vector<std::string> Files;
};

void PrintUsage(std::FILE* stream) { std::fprintf(stream, kUsage.data(), ResampleHelp().c_str()); }

int UsageError(const Console& console, std::string_view problem) {
    std::fprintf(console.Err, "%.*s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(problem.size()), problem.data());
    PrintUsage(console.Err);
    return kUsageError;
}

// Runs the three commands on one pair of names, as the menu would, and tells
// whether the output was written completely.
bool ConvertOne(ConsoleHost& host, const std::filesystem::path& input, const std::filesystem::path& output) {
    ConverterState state{};
    host.ResetError();
    host.SetFileNames(input, output);
    SelectInput(state, host);
    // The output is created only for an input that was accepted.
    if (!state.InputReady) return false;
    SelectOutput(state, host);
    if (!state.OutputReady) return false;
    try {
        Convert(state, host);
    } catch (const ConversionError& error) {
        host.ShowEscapedError(error.what());
    }
    host.EndProgress();
    return !host.HadError();
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, const Console& console) {
    Request request;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            request.Files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (auto problem = TakeResampleOption(arguments, i, request.Modes)) {
            if (!problem->empty()) return UsageError(console, *problem);
        } else if (argument == "-h" || argument == "--help") {
            PrintUsage(console.Out);
            return kSuccess;
        } else if (argument == "--version") {
            std::fprintf(console.Out, "%.*s %s\n", static_cast<int>(kProgram.size()), kProgram.data(), VORN_VERSION);
            return kSuccess;
        } else if (argument == "-q" || argument == "--quiet") {
            request.Quiet = true;
        } else if (argument == "-d" || argument == "--out-dir") {
            if (i + 1 == arguments.size()) return UsageError(console, "option " + argument + " needs a folder");
            request.OutputDirectory = arguments[++i];
        } else {
            return UsageError(console, "unknown option " + argument);
        }
    }

    const ResampleRequest& modes = request.Modes;
    if (modes.Check) {
        if (modes.Resample || modes.ModeOptionGiven || request.OutputDirectory) {
            return UsageError(console, "--check takes no other option");
        }
        if (request.Files.empty()) return UsageError(console, "expected at least one FILE to check");
        return RunCheck(request.Files, console);
    }
    if (modes.ModeOptionGiven && !modes.Resample) return UsageError(console, "this option needs --resample");
    const auto convert = [&](ConsoleHost& host, const std::filesystem::path& input, const std::filesystem::path& output) {
        return modes.Resample ? ResampleOne(host, input, output, modes.Options) : ConvertOne(host, input, output);
    };

    ConsoleHost host(console.Out, console.Err, {request.Quiet, console.ErrIsTerminal});
    if (!request.OutputDirectory) {
        if (request.Files.size() != 2) return UsageError(console, "expected an INPUT and an OUTPUT file");
        return convert(host, PathFromUtf8(request.Files[0]), PathFromUtf8(request.Files[1])) ? kSuccess : kFailure;
    }

    if (request.Files.empty()) return UsageError(console, "expected at least one INPUT file");
    const std::filesystem::path directory = PathFromUtf8(*request.OutputDirectory);
    int status = kSuccess;
    for (const std::string& file : request.Files) {
        const std::filesystem::path input = PathFromUtf8(file);
        // One refused file does not stop the others; its name says which failed.
        if (!convert(host, input, directory / input.filename())) {
            std::fprintf(console.Err, "%.*s: %s: not converted\n", static_cast<int>(kProgram.size()), kProgram.data(),
                         file.c_str());
            status = kFailure;
        }
    }
    return status;
}

}  // namespace vorn::cli
