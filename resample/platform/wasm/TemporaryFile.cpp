#include "KeptSignal.h"

namespace vorn::resample {

// The browser's file system lives in memory: a long recording's signal
// there would grow the page's memory with its length. The finish decodes it
// again instead.
std::FILE* OpenUnnamedTemporaryFile() { return nullptr; }

}  // namespace vorn::resample
