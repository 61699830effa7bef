// Every notice the conversion commands show, each defined once: its text, its
// caption, whether it is an error or information, and which of the two files
// it is about. The window shows them in message boxes, the command line on
// standard error.
#pragma once

#include <string_view>

namespace vorn {

inline constexpr std::string_view kApplicationTitle = "VORN WAV file converter";

enum class NoticeKind { Error, Information };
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

}  // namespace notices

// The message of the error that escapes a run at a float it cannot map.
inline constexpr std::string_view kInvalidFloatMessage = "Invalid floating point operation";

}  // namespace vorn
