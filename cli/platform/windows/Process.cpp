#include <windows.h>

#include <cstdlib>

#include "FileSystem.h"
#include "Process.h"

namespace vorn::cli {

namespace {

UINT consoleCodePage = 0;

void RestoreConsoleCodePage() { ::SetConsoleOutputCP(consoleCodePage); }

}  // namespace

void PrepareProcess() {
    RemoveStagedOutputOnSignals();
    // File names travel as UTF-8: the console shows them right only in its
    // UTF-8 code page, which is given back when the program ends.
    consoleCodePage = ::GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8)) {
        std::atexit(RestoreConsoleCodePage);
    }
}

}  // namespace vorn::cli
