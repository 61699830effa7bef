// Runs the command-line converter: in-process through RunCommandLine (every
// platform), or as a separate program through the shell (POSIX only), with
// its output captured either way.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>

#include <cstdlib>
#endif

#include "CommandLine.h"

namespace vorn::test {

struct CliResult {
    int Status;  // the exit status; 124 when the time limit ended it
    std::string Out;
    std::string Err;
};

// Appended piece by piece: GCC 12 at -O3 takes "'" + string for an
// overlapping copy.
inline std::string Quote(const std::filesystem::path& path) {
    std::string quoted(1, '\'');
    quoted += path.string();
    quoted += '\'';
    return quoted;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the command line in this process with `arguments`; stdout and stderr
// go through files in `workDir`.
inline CliResult RunCliInProcess(const std::filesystem::path& workDir, const std::vector<std::string>& arguments) {
    const auto outPath = workDir / "stdout.txt";
    const auto errPath = workDir / "stderr.txt";
    std::FILE* out = std::fopen(outPath.string().c_str(), "wb");
    std::FILE* err = std::fopen(errPath.string().c_str(), "wb");
    const int status = cli::RunCommandLine(arguments, cli::Console{out, err, false});
    std::fclose(out);
    std::fclose(err);
    return {status, ReadText(outPath), ReadText(errPath)};
}

#ifndef _WIN32
// Runs `vorn-wav-convert ARGUMENTS` (behind `prefix`, e.g. a command that
// switches user) with no input and a time limit, so a hang fails instead of
// sticking; stdout and stderr land in `workDir`.
inline CliResult RunCli(const std::filesystem::path& workDir, const std::string& arguments,
                        const std::string& prefix = "") {
    const auto out = workDir / "stdout.txt";
    const auto err = workDir / "stderr.txt";
    const std::string command = "timeout 60 " + prefix + "'" + std::string(VORN_CLI_PATH) + "' " + arguments +
                                " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
}
#endif

}  // namespace vorn::test
