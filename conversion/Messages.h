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
// The window's and the page's last line after a run that went through (the
// command line says the warnings before it in its own words, below):
// "Output file written: 8000 samples."
inline constexpr std::string_view kOutputWritten = "Output file written: %s samples.";

}  // namespace loglines

// What a selection or a run found that did not stop it, each kind with its
// words: the command line's (on standard error after "vorn-wav-convert: FILE: "),
// the window's and the page's log line, and the few words beside the file's
// name in the page's summary of a dropped batch. An empty text: that front
// end's log says it already (the resampling mode's log lines). "%s" is the
// count. In the order in which they are said.
enum class WarningKind {
    Dropped,
    DeclaredFarMore,
    HeavilyClipped,
    Cancelled,
    NearSilence,
    Wrapped,
    MadeUp,
    Clipped,
    GainLimited
};

struct WarningText {
    WarningKind Kind;
    std::string_view Console;
    std::string_view Log;
    std::string_view Summary;
    // The command line says these as it says an information notice: with
    // this caption before the text.
    std::string_view ConsoleCaption = {};
};

namespace warnings {

inline constexpr WarningText kTable[] = {
    {WarningKind::Dropped, "warning: %s samples left out: the file holds more than a WAV header can describe",
     "Warning: %s samples left out: the file holds more than a WAV header can describe.",
     "%s samples left out (beyond what a WAV file can hold)"},
    {WarningKind::DeclaredFarMore,
     "The file's header declares more than twice the sound the file holds: what it holds is converted, "
     "and nothing is made up. It may be cut short or damaged.",
     "Warning: the file's header declares more than twice the sound the file holds: what it holds is converted, "
     "and nothing is made up. It may be cut short or damaged.",
     "%s samples declared but not in the file (cut short or damaged)", notices::kInputInfoCaption},
    // The command line's advice names its option; the window and the page
    // have none to offer.
    {WarningKind::HeavilyClipped,
     "More than 0.1 % of the result is clipped at full scale: the recording is too loud for it. "
     "--normalize lowers its peak to -1 dBFS.",
     "Warning: more than 0.1 % of the result is clipped at full scale: the recording is too loud for it.",
     "%s samples clipped to full scale (the recording is too loud)", notices::kInputInfoCaption},
    {WarningKind::Cancelled,
     "The channels cancel each other out: their mix is more than 10 dB quieter than they are. "
     "--channel N takes channel N alone.",
     "Warning: the channels cancel each other out: their mix is more than 10 dB quieter than they are.",
     "the channels cancel each other out", notices::kInputInfoCaption},
    {WarningKind::NearSilence,
     "The result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.",
     "Warning: the result is near silence: its peak is below -36 dBFS, two steps of the 8-bit output.",
     "the result is near silence", notices::kInputInfoCaption},
    {WarningKind::Wrapped, "warning: %s samples beyond full scale wrapped around (loud clicks); -R clips them instead",
     "Warning: %s samples beyond full scale wrapped around.", "%s samples beyond full scale wrapped around"},
    {WarningKind::MadeUp,
     "warning: %s samples made up as silence: the file ends before the length its header declares",
     "Warning: %s samples made up as silence: the file ends before the length its header declares.",
     "%s samples made up as silence (the file is cut short)"},
    // The resampling mode's log lines say these. Clipped: no more than one
    // sample in kHeavyClippingShare (HeavilyClipped beyond).
    {WarningKind::Clipped, "", "", "%s samples clipped to full scale"},
    {WarningKind::GainLimited, "", "", "gain limited to +48.16 dB"},
};

constexpr const WarningText& TextOf(WarningKind kind) {
    for (const WarningText& text : kTable) {
        if (text.Kind == kind) return text;
    }
    return kTable[0];
}

}  // namespace warnings

// What the command line and the page's batch say of a file that the plan of
// the whole run keeps from being converted.
namespace planned {

inline constexpr std::string_view kNotConverted = "not converted: ";
inline constexpr std::string_view kAlreadyOutput = "not converted: its output %s is the output of %s in this batch";
inline constexpr std::string_view kOutputExists = "not converted: %s already exists";
// The page's zip: what the log says of a file whose entry an earlier file has.
inline constexpr std::string_view kEntryTaken = "not converted: %s, dropped before it, has the same name in the zip";

}  // namespace planned

// The page's summary of a dropped batch.
namespace summary {

inline constexpr std::string_view kConverted = "Converted: ";
inline constexpr std::string_view kResampled = "Resampled: ";
inline constexpr std::string_view kRefused = "Refused: ";
inline constexpr std::string_view kAs = "%s as %s";  // input, output
inline constexpr std::string_view kBeside = "%s: %s";  // name, what became of it
inline constexpr std::string_view kJoin = "; ";

}  // namespace summary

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
