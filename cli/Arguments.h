// The program's arguments as UTF-8, as a Unix shell would hand them over.
#pragma once

#include <string>
#include <vector>

namespace vorn::cli {

// The arguments after the program name, in UTF-8. On Windows, where neither
// cmd.exe nor PowerShell expands `*` and `?`, each argument with a pattern in
// its last part becomes the files it matches (sorted), as a Unix shell makes
// it; a pattern that matches nothing stays as it is.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// The expansion alone, for arguments already in UTF-8.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments);

}  // namespace vorn::cli
