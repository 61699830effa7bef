#include "Arguments.h"

namespace vorn::cli {

// POSIX hands over the bytes as they were typed, and the shell has expanded
// the patterns already; file names stay byte-exact.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) { return arguments; }

}  // namespace vorn::cli
