// A program's arguments as UTF-8, whatever the system hands over.
#pragma once

#include <string>
#include <vector>

namespace vorn {

// The arguments after the program name. On POSIX they are the bytes as
// given, so file names stay byte-exact; on Windows they come from the wide
// command line, since the narrow argv is in the ANSI code page and loses
// every character outside it.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace vorn
