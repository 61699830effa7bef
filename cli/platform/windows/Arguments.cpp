/*
 * Expands wildcards in the program's arguments, since the shell leaves them alone. Each pattern is
 * replaced in place by its sorted matches, and other arguments keep their position.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "Arguments.h"
#include "ProgramArguments.h"
#include "Utf8Path.h"

namespace vorn::cli {

// Windows shells leave the patterns to the program.
std::vector<std::string> Utf8Arguments(int argc, char** argv) { return ExpandWildcards(ProgramArguments(argc, argv)); }

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
    std::vector<std::string> expanded;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        const std::filesystem::path pattern = PathFromUtf8(argument);
        const std::wstring last = pattern.filename().native();
        // A lone "-" is no option, and after "--" a name may start with a dash and still be
        // expanded.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (argument == "--") optionsEnded = true;
        // Only the last path component is searched for wildcards.
        if (isOption || last.find_first_of(L"*?") == std::wstring::npos) {
            expanded.push_back(argument);
            continue;
        }
        std::vector<std::string> matches;
        WIN32_FIND_DATAW found{};
        const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                // The `continue` below still runs the loop's condition, so the search moves on to
                // the next name.
                const std::wstring name = found.cFileName;
                // As a shell: no "." and "..", and no hidden dot-files unless asked for.
                if (name == L"." || name == L".." || (name[0] == L'.' && last[0] != L'.')) continue;
                matches.push_back(Utf8FromPath(pattern.parent_path() / name));
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        // A pattern without matches stays as typed.
        if (matches.empty()) {
            expanded.push_back(argument);
            continue;
        }
        // Byte order, so "B.wav" comes before "a.wav".
        std::sort(matches.begin(), matches.end());
        expanded.insert(expanded.end(), matches.begin(), matches.end());
    }
    return expanded;
}

}  // namespace vorn::cli
