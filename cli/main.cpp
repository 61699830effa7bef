#include <cstdio>

#include "Arguments.h"
#include "CommandLine.h"
#include "Process.h"
#include "Terminal.h"

int main(int argc, char** argv) {
    using namespace vorn::cli;
    // Before any file is opened: a closed stdout must not become the output.
    PrepareProcess();
    return RunCommandLine(Utf8Arguments(argc, argv), Console{stdout, stderr, IsTerminal(stderr)});
}
