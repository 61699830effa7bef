// Runs the command-line converter as a separate program through the shell,
// with its output captured. POSIX only.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vorn::test {

struct CliResult {
    int Status;  // the exit status; 124 when the time limit ended it
    std::string Out;
    std::string Err;
};

inline std::string Quote(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

}  // namespace vorn::test
