#include "ConsoleHost.h"

#include <algorithm>
#include <string>

namespace vorn::cli {

namespace {

// Short runs finish before a bar could be read; only longer ones get one.
constexpr std::int64_t kProgressThreshold = 4 * 1024 * 1024;
constexpr int kBarWidth = 40;

}  // namespace

ConsoleHost::ConsoleHost(std::FILE* log, std::FILE* notices, Options options)
    : log_(log), notices_(notices), options_(options) {}

void ConsoleHost::SetFileNames(std::filesystem::path input, std::filesystem::path output) {
    input_ = std::move(input);
    output_ = std::move(output);
}

std::optional<std::filesystem::path> ConsoleHost::AskInputFileName() { return input_; }
std::optional<std::filesystem::path> ConsoleHost::AskOutputFileName() { return output_; }

void ConsoleHost::ShowNotice(std::string_view text, std::string_view caption) {
    EndProgress();
    if (caption != kInputInfoCaption) hadError_ = true;
    std::fprintf(notices_, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
    std::fflush(notices_);
}

void ConsoleHost::ShowEscapedError(std::string_view message) {
    EndProgress();
    hadError_ = true;
    std::fprintf(notices_, "VORN WAV file converter: %.*s\n", static_cast<int>(message.size()), message.data());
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
    const std::int64_t span = std::int64_t{max_} - min_;
    if (!options_.ShowProgress || span < kProgressThreshold) return;
    const std::int64_t done = std::clamp<std::int64_t>(std::int64_t{value} - min_, 0, span);
    const int percent = static_cast<int>(done * 100 / span);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(notices_, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                 std::string(static_cast<std::size_t>(kBarWidth - filled), ' ').c_str(), percent);
    std::fflush(notices_);
}

void ConsoleHost::EndProgress() {
    if (shownPercent_ < 0) return;
    std::fputs("\n", notices_);
    shownPercent_ = -1;
}

}  // namespace vorn::cli
