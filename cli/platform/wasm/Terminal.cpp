#include <emscripten/emscripten.h>

#include <cstdio>

#include "Terminal.h"

namespace {

// Emscripten's isatty says yes for every standard stream under node, so a
// progress bar would be drawn into a redirected file; node itself knows.
EM_JS(int, NodeIsTerminal, (int descriptor), {
    try {
        return require('tty').isatty(descriptor) ? 1 : 0;
    } catch (error) {
        return 0;
    }
});

}  // namespace

namespace vorn::cli {

bool IsTerminal(std::FILE* stream) {
    const int descriptor = stream == stdout ? 1 : stream == stderr ? 2 : stream == stdin ? 0 : -1;
    return descriptor >= 0 && NodeIsTerminal(descriptor) != 0;
}

}  // namespace vorn::cli
