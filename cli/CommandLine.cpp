#include "CommandLine.h"

#include <filesystem>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "ConsoleHost.h"
#include "Utf8Path.h"

namespace vorn::cli {

namespace {

constexpr std::string_view kProgram = "vorn-wav-convert";

constexpr std::string_view kUsage =
    "Usage: vorn-wav-convert [-q] INPUT OUTPUT\n"
    "       vorn-wav-convert [-q] -d DIR INPUT...\n"
    "Converts 16 kHz WAV files (16-bit integer or 32-bit float, mono or stereo)\n"
    "to 16 kHz, 8-bit unsigned, mono WAV files for the VORN Repeater Controller.\n"
    "\n"
    "  -d, --out-dir DIR  convert every INPUT to DIR, keeping its file name\n"
    "  -q, --quiet        do not print the log lines\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The log lines go to standard output, every notice to standard error.\n"
    "Exit status: 0 when every output was written, 1 when a file was refused\n"
    "or a conversion failed, 2 for a usage error.\n";

struct Request {
    bool Quiet = false;
    std::optional<std::string> OutputDirectory;
    std::vector<std::string> Files;
};

int UsageError(const Console& console, std::string_view problem) {
    std::fprintf(console.Err, "%.*s: %.*s\n%.*s", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(problem.size()), problem.data(), static_cast<int>(kUsage.size()), kUsage.data());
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
        } else if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage.data(), console.Out);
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

    ConsoleHost host(console.Out, console.Err, {request.Quiet, console.ErrIsTerminal});
    if (!request.OutputDirectory) {
        if (request.Files.size() != 2) return UsageError(console, "expected an INPUT and an OUTPUT file");
        return ConvertOne(host, PathFromUtf8(request.Files[0]), PathFromUtf8(request.Files[1])) ? kSuccess
                                                                                               : kFailure;
    }

    if (request.Files.empty()) return UsageError(console, "expected at least one INPUT file");
    const std::filesystem::path directory = PathFromUtf8(*request.OutputDirectory);
    int status = kSuccess;
    for (const std::string& file : request.Files) {
        const std::filesystem::path input = PathFromUtf8(file);
        // One refused file does not stop the others; its name says which failed.
        if (!ConvertOne(host, input, directory / input.filename())) {
            std::fprintf(console.Err, "%.*s: %s: not converted\n", static_cast<int>(kProgram.size()), kProgram.data(),
                         file.c_str());
            status = kFailure;
        }
    }
    return status;
}

}  // namespace vorn::cli
