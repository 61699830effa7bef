// What the command-line converter sets up before it opens any file.
#pragma once

namespace vorn::cli {

// Makes sure descriptors 0, 1 and 2 are open (on the null device if not), so
// that no file opened later takes their place; has a signal that ends the
// process remove a staged output; on Windows, shows UTF-8 on the console.
void PrepareProcess();

}  // namespace vorn::cli
