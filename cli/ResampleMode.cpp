/*
 * Turns the options of the resampling mode and of the readiness check into a ResampleRequest,
 * writes their help and runs the check. Each option is taken by itself with its value, and what it
 * sets gathers in the one request. The combination is judged separately, once the request is
 * filled, so the options may come in either order. Both steps answer with an error text, or with
 * nothing when there is no objection. The check then goes through the files one at a time, prints
 * as it goes, and keeps running totals for the closing lines of --stats.
 */
#include "ResampleMode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ConsoleHost.h"
#include "Prompt.h"
#include "Readiness.h"
#include "ResampleMessages.h"
#include "Utf8Path.h"

namespace vorn::cli {

namespace {

constexpr std::string_view kHelp =
    "Resampling mode, for recordings at any rate, depth and channel count:\n"
    "  -R, --resample      decode with libsndfile, mix the channels to mono (their\n"
    "                      mean; surround by the ITU-R BS.775 downmix), resample to\n"
    "                      16000 Hz with libsoxr (very high quality), round to 8 bits\n"
    "      --channel N     take channel N (from 1) instead of the mean of all\n"
    "      --normalize[=DBFS]  scale so that the peak reaches DBFS (default -1);\n"
    "                      no level option lifts by more than +48.16 dB\n"
    "      --loudness=LUFS scale to this integrated loudness (EBU R128), lowered\n"
    "                      where needed to keep the peak at -1 dBFS\n"
    "      --dither        add zero-mean triangular dither of one output step\n"
    "      --finish        make a raw recording a prompt for the air: remove DC,\n"
    "                      high-pass at 300 Hz (hum, sub-audible tones), trim the\n"
    "                      silence at both ends, fade 5 ms in and out, and bring\n"
    "                      it to -16 LUFS (or --loudness) with a look-ahead peak\n"
    "                      limiter at -1 dBFS; the log says what each step did\n"
    "      --pad=SECONDS   with --finish, the silence kept before the first and\n"
    "                      after the last sound (default 0.05)\n"
    "  In this mode a sample beyond full scale is clipped, never wrapped, and a\n"
    "  sample that is not a number refuses the file. Every input is rounded to\n"
    "  the nearest step, a 16 kHz WAV file included (the plain mode cuts toward\n"
    "  zero); 8-bit samples keep their bytes.\n"
    "\n"
    "  --check FILE...     say of each FILE whether it already is 16 kHz, 8-bit,\n"
    "                      mono PCM WAV (exit 0 when all are)\n"
    "      --stats         with --check, also each prompt's length, size,\n"
    "                      loudness, peak and silence at each end, and a last line\n"
    "                      with the set's total length and size and the spread of\n"
    "                      its loudness (a warning beyond 3 LU)\n";
constexpr std::string_view kFormats = "Formats this build reads in the resampling mode:";
constexpr std::size_t kHelpWidth = 79;
constexpr std::string_view kMissing = "Not in this build: ";
// --stats: prompts that differ by more than this in loudness sound uneven
// one after the other.
constexpr double kLoudnessSpreadWarningLu = 3.0;
constexpr std::string_view kSpreadWarning = "warning: the prompts' loudness differs by ";  // + LU
// The 3 LU in this text and in the help repeats kLoudnessSpreadWarningLu by hand: change the three
// together.
constexpr std::string_view kSpreadWarningEnd =
    " LU, more than 3 LU: some will sound louder than others (-R --finish brings each to -16 LUFS)";
constexpr std::string_view kNoFigures = "figures not measurable";

// Containers whose absence --help names, by the extension it shows.
struct Known {
    // Compared exactly with the entries of RecordingExtensions(), so lower case and without a dot.
    std::string_view Extension;
    std::string_view Name;
};
constexpr Known kNotableFormats[] = {{"flac", "FLAC"}, {"ogg", "Ogg Vorbis"}, {"opus", "Opus"}, {"mp3", "MP3"}};

// `text` must not come from a null pointer: callers with an optional value test it first.
std::optional<double> Number(std::string_view text) {
    // strtod rather than from_chars: not every standard library we build
    // with has from_chars for double. The program never sets a locale, so
    // the decimal point is '.'.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // The whole text must be a number: "1.5x" stops strtod before the end. An empty text needs its
    // own test, since there the end is also the start. "inf", "nan" and an overflowing "1e999" do
    // parse, and isfinite turns them away.
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

// Cases that return at once leave ModeOptionGiven alone, as --resample, --check and --stats select
// or belong to a mode themselves; those that break reach the line after the switch that sets it.
// `value` may be null only for options that take none and for --normalize; --pad, --channel and
// --loudness read it untested.
std::optional<std::string> TakeResampleOption(ResampleOption option, const char* value, ResampleRequest& request) {
    resample::Options& options = request.Options;
    // Read before the switch, because the level cases change Leveling. A second level option is
    // refused even when it repeats the first, as in --loudness=-16 --loudness=-20.
    const bool levelTaken = options.Leveling != resample::Level::AsIs;
    switch (option) {
        case ResampleOption::Resample: request.Resample = true; return std::nullopt;
        case ResampleOption::Check: request.Check = true; return std::nullopt;
        case ResampleOption::Dither: options.Dither = true; break;
        case ResampleOption::Stats: request.Stats = true; return std::nullopt;
        case ResampleOption::Finish: options.Finish = true; break;
        case ResampleOption::Pad: {
            const auto seconds = Number(value);
            if (!seconds || *seconds < 0 || *seconds > 10) return "option --pad needs seconds from 0 to 10, as in --pad=0.05";
            options.PadSeconds = *seconds;
            // Kept apart from PadSeconds, whose value alone can't tell a given --pad from the
            // default.
            request.PadGiven = true;
            break;
        }
        case ResampleOption::Channel: {
            const std::string_view text = value;
            unsigned channel = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
            // from_chars takes no sign, blank or empty text for an unsigned number, reports one
            // too large as an error, and stops early at "2x", which the end test catches. Zero
            // parses, but channels count from 1.
            if (error != std::errc{} || end != text.data() + text.size() || channel == 0) {
                return "option --channel needs a channel number from 1 on";
            }
            options.Channel = channel;
            break;
        }
        case ResampleOption::Normalize: {
            if (levelTaken) return "options --normalize and --loudness go one at a time";
            options.Leveling = resample::Level::Peak;
            // A bare --normalize leaves PeakDbfs at the value the options started with.
            if (value != nullptr) {
                const auto dbfs = Number(value);
                if (!dbfs || *dbfs > 0) return "option --normalize needs a level in dBFS of 0 or below, as in --normalize=-1";
                options.PeakDbfs = *dbfs;
            }
            break;
        }
        case ResampleOption::Loudness: {
            if (levelTaken) return "options --normalize and --loudness go one at a time";
            const auto lufs = Number(value);
            if (!lufs || *lufs > 0) return "option --loudness needs a loudness in LUFS of 0 or below, as in --loudness=-16";
            options.Leveling = resample::Level::Loudness;
            options.LoudnessLufs = *lufs;
            break;
        }
    }
    request.ModeOptionGiven = true;
    return std::nullopt;
}

// Expects a request that has taken all the options. The first rule broken is the one reported, and
// later tests build on earlier ones: --check --dither ends at the first, --dither alone at the
// third.
std::optional<std::string> ResampleRequestProblem(const ResampleRequest& request, bool outputDirectory) {
    if (request.Check && (request.Resample || request.ModeOptionGiven || outputDirectory)) {
        return "--check goes with no other option but --stats";
    }
    if (request.Stats && !request.Check) return "--stats goes with --check";
    if (request.ModeOptionGiven && !request.Resample) {
        return "--channel, --normalize, --loudness, --dither, --finish and --pad go with --resample";
    }
    const resample::Options& options = request.Options;
    // Only Peak clashes: with Leveling still AsIs, --finish goes through without --loudness.
    if (options.Finish && options.Leveling == resample::Level::Peak) {
        return "--finish levels by loudness: it goes with --loudness, not --normalize";
    }
    // --pad also sets ModeOptionGiven, so --resample is certain to be present by now.
    if (request.PadGiven && !options.Finish) return "--pad goes with --finish";
    return std::nullopt;
}

std::string ResampleHelp() {
    std::string help(kHelp);
    const std::vector<std::string> formats = resample::RecordingExtensions();
    // No extension at all means that the mode can't read anything here, so one sentence replaces
    // both lists.
    if (formats.empty()) return help + "\n" + std::string(resample::kNotInThisBuild) + "\n";
    // Wrapped to the width of the rest of the help.
    std::string line(kFormats);
    help += "\n";
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const std::string word = formats[i] + (i + 1 < formats.size() ? "," : ".");
        // The 1 is the space before the word. With 73 characters on the line, "opus," makes 73 + 1
        // + 5 = 79 and still fits; with 74 it starts a new line, which gets no leading space
        // because `line` is empty then.
        if (line.size() + 1 + word.size() > kHelpWidth) {
            help += line + "\n";
            line.clear();
        } else if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    // The loop writes a line out only when the next word overflows it, so the last one is still
    // waiting here.
    help += line + "\n";
    std::string missing;
    for (const Known& known : kNotableFormats) {
        if (std::find(formats.begin(), formats.end(), known.Extension) == formats.end()) {
            missing += (missing.empty() ? "" : ", ") + std::string(known.Name);
        }
    }
    // These names join the same list, so the separator depends on whether a container was already
    // missing.
    for (const std::string& kind : resample::FormatsMissing()) missing += (missing.empty() ? "" : ", ") + kind;
    if (!missing.empty()) help += std::string(kMissing) + missing + ".\n";
    return help;
}

namespace {

// `format` must take exactly one double. A result beyond 63 characters is cut, not written past
// the buffer.
std::string Figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ", 2.31 s, 37004 bytes, -16.0 LUFS, peak -1.0 dBFS, silence 0.05 s at the start, 0.06 s at the end"
std::string FiguresText(const resample::PromptFigures& figures) {
    std::string text = Figure(", %.2f s, ", figures.Seconds) + std::to_string(figures.Bytes) + " bytes, ";
    // Loudness and peak can come back as not finite; words then stand in for the number, so that
    // no "-inf" or "nan" is printed.
    text += std::isfinite(figures.LoudnessLufs) ? Figure("%.1f LUFS, ", figures.LoudnessLufs) : "loudness not measurable, ";
    text += std::isfinite(figures.PeakDbfs) ? Figure("peak %.1f dBFS, ", figures.PeakDbfs) : "silent, ";
    return text + Figure("silence %.2f s at the start, ", figures.SilenceStart) + Figure("%.2f s at the end", figures.SilenceEnd);
}

}  // namespace

// The status depends on readiness alone: figures that can't be measured, or a wide loudness
// spread, leave it as it is.
int RunCheck(const std::vector<std::string>& files, const ResampleRequest& request, const Console& console) {
    int status = kSuccess;
    double seconds = 0;
    std::uint64_t bytes = 0;
    std::size_t prompts = 0;
    // Set together at the first prompt with a finite loudness, so either both hold a value or
    // neither does.
    std::optional<double> quietest, loudest;
    for (const std::string& file : files) {
        const Readiness readiness = CheckReadinessOf(PathFromUtf8(file));
        std::string line = ReadinessLine(ConsoleName(file), readiness);
        if (!readiness.Ready) status = kFailure;
        // Files that aren't ready get no figures and stay out of the totals.
        if (request.Stats && readiness.Ready) {
            if (const auto figures = resample::MeasurePrompt(PathFromUtf8(file))) {
                line += FiguresText(*figures);
                seconds += figures->Seconds;
                bytes += figures->Bytes;
                ++prompts;
                // A prompt without a finite loudness still counts in the length, size and number,
                // but would spoil the minimum and maximum.
                if (std::isfinite(figures->LoudnessLufs)) {
                    // value_or offers the prompt's own loudness when there is none yet, so the
                    // first one becomes both ends. Prompts at -16.0, -18.5 and -14.9 LUFS end with
                    // -18.5 and -14.9, a spread of 3.6 LU, which brings the warning.
                    quietest = std::min(quietest.value_or(figures->LoudnessLufs), figures->LoudnessLufs);
                    loudest = std::max(loudest.value_or(figures->LoudnessLufs), figures->LoudnessLufs);
                }
            } else {
                line += ", " + std::string(kNoFigures);
            }
        }
        std::fprintf(console.Out, "%s\n", line.c_str());
    }
    if (!request.Stats) return status;
    // Testing one of the pair is enough. A single prompt, or none measurable, gives 0.
    const double spread = loudest ? *loudest - *quietest : 0;
    const std::string total = "total: " + std::to_string(prompts) + (prompts == 1 ? " prompt, " : " prompts, ") +
                              Figure("%.2f s, ", seconds) + std::to_string(bytes) + " bytes, " +
                              Figure("loudness spread %.1f LU", spread);
    std::fprintf(console.Out, "%s\n", total.c_str());
    // Compares the unrounded spread; exactly 3 LU passes without a warning.
    if (spread > kLoudnessSpreadWarningLu) {
        const std::string warning = std::string(kSpreadWarning) + Figure("%.1f", spread) + std::string(kSpreadWarningEnd);
        // Goes to Err, which keeps the report on Out to the file lines and the total. The name is
        // printed by its length, so it needs no terminating zero.
        std::fprintf(console.Err, "%.*s: %s\n", static_cast<int>(kProgram.size()), kProgram.data(), warning.c_str());
    }
    return status;
}

}  // namespace vorn::cli
