#include "ResampleMode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "ConsoleHost.h"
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
    "  In this mode a sample beyond full scale is clipped, never wrapped, and a\n"
    "  sample that is not a number refuses the file. Every input is rounded to\n"
    "  the nearest step, a 16 kHz WAV file included (the plain mode cuts toward\n"
    "  zero); 8-bit samples keep their bytes.\n"
    "\n"
    "  --check FILE...     say of each FILE whether it already is 16 kHz, 8-bit,\n"
    "                      mono PCM WAV (exit 0 when all are)\n";
constexpr std::string_view kFormats = "Formats this build reads in the resampling mode:";
constexpr std::size_t kHelpWidth = 79;
constexpr std::string_view kMissing = "Not in this build: ";

// Containers whose absence --help names, by the extension it shows.
struct Known {
    std::string_view Extension;
    std::string_view Name;
};
constexpr Known kNotableFormats[] = {{"flac", "FLAC"}, {"ogg", "Ogg Vorbis"}, {"opus", "Opus"}, {"mp3", "MP3"}};

std::optional<double> Number(std::string_view text) {
    // strtod rather than from_chars: not every standard library we build
    // with has from_chars for double. The program never sets a locale, so
    // the decimal point is '.'.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::string> TakeResampleOption(ResampleOption option, const char* value, ResampleRequest& request) {
    resample::Options& options = request.Options;
    const bool levelTaken = options.Leveling != resample::Level::AsIs;
    switch (option) {
        case ResampleOption::Resample: request.Resample = true; return std::nullopt;
        case ResampleOption::Check: request.Check = true; return std::nullopt;
        case ResampleOption::Dither: options.Dither = true; break;
        case ResampleOption::Channel: {
            const std::string_view text = value;
            unsigned channel = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
            if (error != std::errc{} || end != text.data() + text.size() || channel == 0) {
                return "option --channel needs a channel number from 1 on";
            }
            options.Channel = channel;
            break;
        }
        case ResampleOption::Normalize: {
            if (levelTaken) return "options --normalize and --loudness go one at a time";
            options.Leveling = resample::Level::Peak;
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

std::optional<std::string> ResampleRequestProblem(const ResampleRequest& request, bool outputDirectory) {
    if (request.Check && (request.Resample || request.ModeOptionGiven || outputDirectory)) {
        return "--check goes with no other option";
    }
    if (request.ModeOptionGiven && !request.Resample) {
        return "--channel, --normalize, --loudness and --dither go with --resample";
    }
    return std::nullopt;
}

std::string ResampleHelp() {
    std::string help(kHelp);
    const std::vector<std::string> formats = resample::RecordingExtensions();
    if (formats.empty()) return help + "\n" + std::string(resample::kNotInThisBuild) + "\n";
    // Wrapped to the width of the rest of the help.
    std::string line(kFormats);
    help += "\n";
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const std::string word = formats[i] + (i + 1 < formats.size() ? "," : ".");
        if (line.size() + 1 + word.size() > kHelpWidth) {
            help += line + "\n";
            line.clear();
        } else if (!line.empty()) {
            line += ' ';
        }
        line += word;
    }
    help += line + "\n";
    std::string missing;
    for (const Known& known : kNotableFormats) {
        if (std::find(formats.begin(), formats.end(), known.Extension) == formats.end()) {
            missing += (missing.empty() ? "" : ", ") + std::string(known.Name);
        }
    }
    if (!missing.empty()) help += std::string(kMissing) + missing + ".\n";
    return help;
}

int RunCheck(const std::vector<std::string>& files, const Console& console) {
    int status = kSuccess;
    for (const std::string& file : files) {
        const Readiness readiness = CheckReadinessOf(PathFromUtf8(file));
        std::fprintf(console.Out, "%s\n", ReadinessLine(ConsoleName(file), readiness).c_str());
        if (!readiness.Ready) status = kFailure;
    }
    return status;
}

}  // namespace vorn::cli
