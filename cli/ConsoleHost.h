// The conversion commands' surroundings on a console: the file names come
// from the command line, the log goes to stdout and notices to stderr.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ConverterHost.h"

namespace vorn::cli {

class ConsoleHost final : public ConverterHost {
public:
    struct Options {
        bool Quiet = false;         // no log lines
        bool ShowProgress = false;  // a progress bar on stderr
    };

    ConsoleHost(std::FILE* log, std::FILE* notices, Options options);

    // The names the next dialogs answer with.
    void SetFileNames(std::filesystem::path input, std::filesystem::path output);
    // True once an error notice (not the informational one) has been shown.
    [[nodiscard]] bool HadError() const noexcept { return hadError_; }
    void ResetError() noexcept { hadError_ = false; }
    // Reports an error that escaped a command.
    void ShowEscapedError(std::string_view message);
    // Ends the progress bar's line, if one is on screen.
    void EndProgress();

    std::optional<std::filesystem::path> AskInputFileName() override;
    std::optional<std::filesystem::path> AskOutputFileName() override;
    void ShowNotice(std::string_view text, std::string_view caption) override;
    void ClearLog() override;
    void AddLogLine(std::string_view line) override;
    void SetProgressMin(std::int32_t value) override;
    void SetProgressMax(std::int32_t value) override;
    void SetProgressPosition(std::int32_t value) override;

private:
    std::FILE* log_;
    std::FILE* notices_;
    Options options_;
    std::filesystem::path input_;
    std::filesystem::path output_;
    bool hadError_ = false;
    std::int32_t min_ = 0;
    std::int32_t max_ = 100;
    int shownPercent_ = -1;  // -1: no bar on screen
};

}  // namespace vorn::cli
