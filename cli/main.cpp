#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "FileSystem.h"
#include "Terminal.h"

// The platform's arguments as UTF-8 (platform/<name>/Arguments.cpp).
std::vector<std::string> Utf8Arguments(int argc, char** argv);

int main(int argc, char** argv) {
    using namespace vorn::cli;
    // Before any file is opened: a closed stdout must not become the output.
    PrepareProcess();
    return RunCommandLine(Utf8Arguments(argc, argv), Console{stdout, stderr, IsTerminal(stderr)});
}
