// Every notice the conversion commands show and every line they log, each
// defined once: a notice's text, its caption, its severity, and which of the
// two files it is about. The window shows notices in message boxes, the web
// page in its own boxes, the command line on standard error.
#pragma once

#include <string>
#include <string_view>

namespace vorn {

inline constexpr std::string_view kApplicationTitle = "VORN WAV file converter";

// Fault: an error that ends a command the way an error escaping the window's
// toolkit would; it is shown with the application title as its caption and
// the error icon, where the others have the information icon.
enum class NoticeKind { Error, Information, Fault };
enum class NoticeFile { Input, Output };

struct Notice {
    std::string_view Text;
    std::string_view Caption;
    NoticeKind Kind;
    NoticeFile File;
    constexpr bool operator==(const Notice&) const = default;
};

namespace notices {

inline constexpr std::string_view kInputErrorCaption = "Input WAV file error";
inline constexpr std::string_view kOutputErrorCaption = "Output WAV file error";
inline constexpr std::string_view kInputInfoCaption = "Input WAV file";

inline constexpr std::string_view kFileOpenError = "File open error";
inline constexpr std::string_view kFileReadError = "File read error";
inline constexpr std::string_view kFileWriteError = "File write error";

constexpr Notice InputError(std::string_view text) {
    return {text, kInputErrorCaption, NoticeKind::Error, NoticeFile::Input};
}
constexpr Notice OutputError(std::string_view text) {
    return {text, kOutputErrorCaption, NoticeKind::Error, NoticeFile::Output};
}

// Selecting the input.
inline constexpr Notice kInputOpenError = InputError(kFileOpenError);
inline constexpr Notice kInputReadError = InputError(kFileReadError);
inline constexpr Notice kTooShort = InputError("File too short. Are you sure that this is a WAV file?");
inline constexpr Notice kNoRiff = InputError("RIFF header field not found. Are you sure that this is a WAV file?");
inline constexpr Notice kNoFmt = InputError("fmt header field not found. Unsupported WAV file format?");
inline constexpr Notice kBadSampleRate = InputError("Sample rate must be equal 16000Hz for proper conversion.");
inline constexpr Notice kBadBits =
    InputError("Only 8 bit unsigned, 16 bit unsigned and 32 bit float sample formats are supported.");
inline constexpr Notice kAlreadyConverted = InputError("It looks like the file is already 16kHz/8bit/1channel format.");
inline constexpr Notice kStereo{"Input WAV file is stereo, we will use only one channel to generate output file.",
                                kInputInfoCaption, NoticeKind::Information, NoticeFile::Input};
inline constexpr Notice kTooManyChannels =
    InputError("Input WAV file uses more than 2 channels. Only mono and stereo WAV files are supported.");
inline constexpr Notice kNoChannels =
    InputError("Input WAV file has no channels. Only mono and stereo WAV files are supported.");
inline constexpr Notice kNoData = InputError("data header field not found. Unsupported WAV file format?");

// Selecting the output.
inline constexpr Notice kOutputOpenError = OutputError(kFileOpenError);
inline constexpr Notice kSameAsInput = OutputError("Output file must differ from the input file.");

// The run.
inline constexpr Notice kInputNotOpen = InputError("Input file not open.");
inline constexpr Notice kOutputNotOpen = OutputError("Output file not open.");
inline constexpr Notice kOutputWriteError = OutputError(kFileWriteError);
// A float sample the mapping cannot take (NaN, infinite, or far beyond full
// scale) ends the run.
inline constexpr Notice kInvalidFloat{"Invalid floating point operation", kApplicationTitle, NoticeKind::Fault,
                                      NoticeFile::Input};

}  // namespace notices

// The log lines of the commands beyond the format fields.
namespace loglines {

inline constexpr std::string_view kInputOpened = "Input file opened successfully.";
inline constexpr std::string_view kOutputOpened = "Output file opened successfully.";
// A run that did not end complete: whatever had the output's name before is
// as it was.
inline constexpr std::string_view kOutputNotWritten = "Output file not written.";
// The window's and the page's lines after a run (the command line says the
// same in its own words): "Output file written: 8000 samples." and the
// count of float samples beyond full scale, which the mapping wraps around.
inline constexpr std::string_view kOutputWritten = "Output file written: %s samples.";
inline constexpr std::string_view kWrapped = "Warning: %s samples beyond full scale wrapped around.";

}  // namespace loglines

// `pattern` with its first "%s" replaced by `first` and the next by
// `second` (a value is never searched for another "%s").
inline std::string Fill(std::string_view pattern, std::string_view first, std::string_view second = {}) {
    std::string text(pattern);
    std::size_t from = 0;
    for (const std::string_view value : {first, second}) {
        const auto at = text.find("%s", from);
        if (at == std::string::npos) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

}  // namespace vorn
