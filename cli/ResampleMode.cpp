#include "ResampleMode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "Check.h"
#include "Messages.h"
#include "Utf8Path.h"

namespace vorn::cli {

namespace {

constexpr std::string_view kHelp =
    "Resampling mode, for recordings at any rate, depth and channel count:\n"
    "  -R, --resample      decode with libsndfile, mix the channels to mono by their\n"
    "                      mean, resample to 16000 Hz with libsoxr (very high quality)\n"
    "      --channel N     take channel N (from 1) instead of the mean of all\n"
    "      --normalize[=DBFS]  scale so that the peak reaches DBFS (default -1)\n"
    "      --loudness=LUFS scale to this integrated loudness (EBU R128), lowered\n"
    "                      where needed to keep the peak at -1 dBFS\n"
    "      --dither        add triangular dither of one output step\n"
    "  In this mode a sample beyond full scale is clipped, never wrapped, and a\n"
    "  sample that is not a number refuses the file.\n"
    "\n"
    "  --check FILE...     say of each FILE whether it already is 16 kHz, 8-bit,\n"
    "                      mono PCM WAV (exit 0 when all are)\n";
constexpr std::string_view kFormats = "Formats this build reads in the resampling mode: ";
constexpr std::string_view kMissing = "Not in this build: ";

// Containers whose absence --help names, by libsndfile's extension.
struct Known {
    std::string_view Extension;
    std::string_view Name;
};
constexpr Known kNotableFormats[] = {{"flac", "FLAC"}, {"oga", "Ogg Vorbis and Opus"}, {"m1a", "MP3"}};
// libsndfile names MPEG audio by an extension few users know.
constexpr Known kShownExtensions[] = {{"m1a", "mp3"}};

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

std::optional<std::string> TakeResampleOption(const std::vector<std::string>& arguments, std::size_t& i,
                                              ResampleRequest& request) {
    const std::string_view argument = arguments[i];
    const auto equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    const std::optional<std::string_view> attached =
        equals == std::string_view::npos ? std::nullopt : std::optional(argument.substr(equals + 1));
    const auto refuse = [&](std::string_view what) { return std::string(name) + " " + std::string(what); };
    resample::Options& options = request.Options;

    if (name == "-R" || name == "--resample") {
        request.Resample = true;
    } else if (name == "--check") {
        request.Check = true;
    } else if (name == "--dither") {
        options.Dither = true;
    } else if (name == "--channel") {
        std::string_view text;
        if (attached) {
            text = *attached;
        } else if (i + 1 < arguments.size()) {
            text = arguments[++i];
        } else {
            return refuse("needs a channel number");
        }
        unsigned channel = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), channel);
        if (error != std::errc{} || end != text.data() + text.size() || channel == 0) {
            return refuse("needs a channel number from 1 on");
        }
        options.Channel = channel;
    } else if (name == "--normalize") {
        if (options.Leveling != resample::Level::AsIs) return refuse("goes with no other level option");
        options.Leveling = resample::Level::Peak;
        if (attached) {
            const auto dbfs = Number(*attached);
            if (!dbfs || *dbfs > 0) return refuse("needs a level in dBFS of 0 or below, such as -1");
            options.PeakDbfs = *dbfs;
        }
    } else if (name == "--loudness") {
        if (options.Leveling != resample::Level::AsIs) return refuse("goes with no other level option");
        const auto lufs = attached ? Number(*attached) : std::nullopt;
        if (!lufs || *lufs > 0) return refuse("needs a loudness in LUFS of 0 or below, as in --loudness=-16");
        options.Leveling = resample::Level::Loudness;
        options.LoudnessLufs = *lufs;
    } else {
        return std::nullopt;
    }
    if (name != "-R" && name != "--resample" && name != "--check") request.ModeOptionGiven = true;
    if (attached && (name == "-R" || name == "--resample" || name == "--check" || name == "--dither")) {
        return refuse("takes no value");
    }
    return std::string();
}

std::string ResampleHelp() {
    std::string help(kHelp);
    std::vector<std::string> formats = resample::ReadableFormats();
    if (formats.empty()) return help + "\n" + std::string(resample::kNotInThisBuild) + "\n";
    std::sort(formats.begin(), formats.end());
    formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
    help += "\n";
    help += kFormats;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        std::string_view shown = formats[i];
        for (const Known& rename : kShownExtensions) {
            if (shown == rename.Extension) shown = rename.Name;
        }
        help += (i ? ", " : "") + std::string(shown);
    }
    help += ".\n";
    std::string missing;
    for (const Known& known : kNotableFormats) {
        if (std::find(formats.begin(), formats.end(), known.Extension) == formats.end()) {
            missing += (missing.empty() ? "" : ", ") + std::string(known.Name);
        }
    }
    if (!missing.empty()) help += std::string(kMissing) + missing + ".\n";
    return help;
}

bool ResampleOne(ConsoleHost& host, const std::filesystem::path& input, const std::filesystem::path& output,
                 const resample::Options& options) {
    ConverterState state{};
    host.ResetError();
    host.SetFileNames(input, output);
    const bool done = resample::Resample(input, state, options, host);
    host.EndProgress();
    return done && !host.HadError();
}

int RunCheck(const std::vector<std::string>& files, const Console& console) {
    int status = kSuccess;
    for (const std::string& file : files) {
        const resample::Readiness readiness = resample::CheckReadiness(PathFromUtf8(file));
        std::fprintf(console.Out, "%s\n", resample::ReadinessLine(file, readiness).c_str());
        if (!readiness.Ready) status = kFailure;
    }
    return status;
}

}  // namespace vorn::cli
