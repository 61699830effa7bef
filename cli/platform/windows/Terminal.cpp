/*
 * Asks the C runtime about the stream's descriptor; nonzero means a character device.
 */
#include <io.h>

#include "Terminal.h"

namespace vorn::cli {

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

}  // namespace vorn::cli
