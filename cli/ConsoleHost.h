// The conversion commands' surroundings on a console: the log goes to stdout,
// every notice to stderr as `vorn-wav-convert: FILE: CAPTION: TEXT`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "ConverterHost.h"

namespace vorn::cli {

inline constexpr std::string_view kProgram = "vorn-wav-convert";

// A file name as the console shows it: quoted where it holds anything a
// shell or a terminal would take for more than a name.
std::string ConsoleName(std::string_view name);

// True when `name` leads to the file or pipe `stream` writes to (standard
// output named /dev/stdout, /proc/self/fd/1 or by its file's own name).
bool IsNameOf(std::FILE* stream, const std::filesystem::path& name);

class ConsoleHost final : public ConverterHost {
public:
    struct Options {
        bool Quiet = false;         // no log lines
        bool ShowProgress = false;  // a progress bar on stderr
    };

    ConsoleHost(std::FILE* log, std::FILE* notices, Options options);

    // The names the notices of the next commands are about, as the user gave them.
    void SetFileNames(std::string input, std::string output);
    // An error notice with the system's reason, if any, in parentheses. The
    // commands' error notices reach the console this way, from their
    // outcomes, since only the outcome knows the reason.
    void ReportError(const Notice& notice, int systemError);
    // `vorn-wav-convert: FILE: TEXT`, for what the command line says itself;
    // FILE is quoted as ConsoleName quotes it.
    void Say(std::string_view file, std::string_view text);
    // Ends the progress bar's line, if one is on screen.
    void EndProgress();

    // Information notices are shown at once; error notices wait for ReportError.
    void ShowNotice(const Notice& notice) override;
    void ClearLog() override;
    void AddLogLine(std::string_view line) override;
    void SetProgressMin(std::int32_t value) override;
    void SetProgressMax(std::int32_t value) override;
    void SetProgressPosition(std::int32_t value) override;

private:
    const std::string& FileOf(const Notice& notice) const;

    std::FILE* log_;
    std::FILE* notices_;
    Options options_;
    std::string input_;
    std::string output_;
    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    int shownPercent_ = -1;  // -1: no bar on screen
};

}  // namespace vorn::cli
