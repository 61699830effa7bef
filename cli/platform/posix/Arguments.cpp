#include <string>
#include <vector>

// POSIX hands over the bytes as they were typed; file names stay byte-exact.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}
