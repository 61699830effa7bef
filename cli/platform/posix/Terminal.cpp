/*
 * Asks the system about the stream's descriptor; an isatty error counts as no terminal.
 */
#include <unistd.h>

#include "Terminal.h"

namespace vorn::cli {

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

}  // namespace vorn::cli
