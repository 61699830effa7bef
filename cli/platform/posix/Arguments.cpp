#include "Arguments.h"
#include "ProgramArguments.h"

namespace vorn::cli {

// The shell has expanded the patterns already.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return ProgramArguments(argc, argv); }

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) { return arguments; }

}  // namespace vorn::cli
