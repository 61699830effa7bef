/*
 * Prints a conversion's log lines to one stream, and its notices, errors and progress bar to
 * another. SetFileNames has to come before the commands of each file, because notices take their
 * file name from the two stored there. Notices and errors end up in Say, which first ends a
 * progress bar still on screen, so that no message lands on the bar's line. The last percentage
 * shown, or -1, is the state that ties drawing and ending the bar together.
 */
#include "ConsoleHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "FileSystem.h"
#include "Quoting.h"

namespace vorn::cli {

namespace {

// Short runs finish before a bar could be read; only longer ones get one.
constexpr std::int64_t kProgressThreshold = 4 * 1024 * 1024;
constexpr int kBarWidth = 40;

}  // namespace

ConsoleHost::ConsoleHost(std::FILE* log, std::FILE* notices, Options options)
    : log_(log), notices_(notices), options_(options) {}

void ConsoleHost::SetFileNames(std::string input, std::string output) {
    input_ = std::move(input);
    output_ = std::move(output);
}

const std::string& ConsoleHost::FileOf(const Notice& notice) const {
    return notice.File == NoticeFile::Input ? input_ : output_;
}

void ConsoleHost::ShowNotice(const Notice& notice) {
    if (notice.Kind != NoticeKind::Information) return;
    Say(FileOf(notice), std::string(notice.Caption) + ": " + std::string(notice.Text));
}

void ConsoleHost::ReportError(const Notice& notice, int systemError) {
    std::string text = std::string(notice.Caption) + ": " + std::string(notice.Text);
    if (systemError != 0) text += " (" + std::string(std::strerror(systemError)) + ")";
    Say(FileOf(notice), text);
}

std::string ConsoleName(std::string_view name) {
    return ShellQuoted(name, std::filesystem::path::preferred_separator == '\\');
}

bool IsNameOf(std::FILE* stream, const std::filesystem::path& name) {
    // A stream without an identity must give false before the comparison, since two empty
    // optionals would compare equal.
    const auto written = IdentityOfOpen(stream);
    return written && IdentityOf(name) == written;
}

void ConsoleHost::Say(std::string_view file, std::string_view text) {
    EndProgress();
    const std::string name = ConsoleName(file);
    std::fprintf(notices_, "%.*s: %s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(), name.c_str(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(notices_);
}

// A console cannot take back what it printed; each file's lines simply follow
// the previous file's.
void ConsoleHost::ClearLog() {}

void ConsoleHost::AddLogLine(std::string_view line) {
    if (options_.Quiet) return;
    std::fprintf(log_, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(log_);
}

void ConsoleHost::SetProgressMin(std::int32_t value) { min_ = value; }

void ConsoleHost::SetProgressMax(std::int32_t value) {
    max_ = value;
    EndProgress();
}

void ConsoleHost::SetProgressPosition(std::int32_t value) {
    // Taken in 64 bits, since the difference of two 32-bit values can overflow. A zero or negative
    // span also falls below the threshold, so the division by span never meets zero.
    const std::int64_t span = std::int64_t{max_} - min_;
    if (!options_.ShowProgress || span < kProgressThreshold) return;
    const std::int64_t done = std::clamp<std::int64_t>(std::int64_t{value} - min_, 0, span);
    const int percent = static_cast<int>(done * 100 / span);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    // At 37 percent, 37 * 40 / 100 gives 14 marks and 26 spaces; the carriage return draws them
    // over the previous bar.
    const int filled = percent * kBarWidth / 100;
    std::fprintf(notices_, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
    std::fflush(notices_);
}

void ConsoleHost::EndProgress() {
    if (shownPercent_ < 0) return;
    std::fputs("\n", notices_);
    // A second call then prints nothing, and the next position draws a bar again even at the same
    // percentage.
    shownPercent_ = -1;
}

}  // namespace vorn::cli
