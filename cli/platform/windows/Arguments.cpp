#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

// The narrow argv of Windows is in the ANSI code page and loses characters
// outside it; the wide command line has every name intact.
std::vector<std::string> Utf8Arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; wide != nullptr && i < count; ++i) {
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        std::string argument(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
        if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argument.data(), size, nullptr, nullptr);
        arguments.push_back(std::move(argument));
    }
    if (wide != nullptr) ::LocalFree(wide);
    return arguments;
}
