/*
 * Builds the argument list from the process's own wide-character command line and hands it on as
 * UTF-8, leaving main's parameters unused.
 */
#include <windows.h>

#include <shellapi.h>

#include "ProgramArguments.h"

namespace vorn {

namespace {

std::string Utf8(const wchar_t* wide) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    // The reported size counts the terminating null: "ab" gives 3, so the string gets 2 characters
    // and the second call's null lands on its terminator.
    std::string text(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), size, nullptr, nullptr);
    return text;
}

}  // namespace

std::vector<std::string> ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) arguments.push_back(Utf8(wide[i]));
    if (wide != nullptr) ::LocalFree(wide);
    return arguments;
}

}  // namespace vorn
