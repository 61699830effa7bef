// What the conversion commands need of their surroundings: file-name
// questions, notices, the log and the progress bar. The main window, the
// command-line converter and the tests each implement it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace vorn {

// Notice captions shared by every command.
inline constexpr std::string_view kInputErrorCaption = "Input WAV file error";
inline constexpr std::string_view kOutputErrorCaption = "Output WAV file error";
inline constexpr std::string_view kInputInfoCaption = "Input WAV file";

class ConverterHost {
public:
    virtual ~ConverterHost() = default;

    // The file the user chose, or nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> AskInputFileName() = 0;
    virtual std::optional<std::filesystem::path> AskOutputFileName() = 0;

    // A modal message with an OK button; returns when it has been dismissed.
    virtual void ShowNotice(std::string_view text, std::string_view caption) = 0;

    virtual void ClearLog() = 0;
    virtual void AddLogLine(std::string_view line) = 0;

    virtual void SetProgressMin(std::int32_t value) = 0;
    virtual void SetProgressMax(std::int32_t value) = 0;
    virtual void SetProgressPosition(std::int32_t value) = 0;
};

// An error that escapes a command and ends it early; whoever dispatched the
// command shows its message.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vorn
