// The opt-in resampling mode: any recording libsndfile reads, made 16 kHz mono
// with libsoxr, optionally levelled, mapped to 8 bits with the converter's
// own float mapping.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterHost.h"
#include "ConverterState.h"

namespace vorn::resample {

inline constexpr std::uint32_t kOutputRate = 16000;

enum class Level { AsIs, Peak, Loudness };

struct Options {
    std::optional<unsigned> Channel;  // 1-based; without it all channels are mixed by their mean
    Level Leveling = Level::AsIs;
    double PeakDbfs = -1.0;   // Level::Peak: where the peak goes
    double LoudnessLufs = 0;  // Level::Loudness: the integrated loudness to reach
    bool Dither = false;
};

class SoundFile;

// The mode in two steps, as the strict mode's commands go: Open reads the
// input's description and logs it; once the output is open in `state`
// (OpenOutput), Run converts into it and closes both files. Each shows its
// error notice through `host` and returns it in the outcome.
class Resampling {
public:
    explicit Resampling(Options options);
    Resampling(const Resampling&) = delete;
    Resampling& operator=(const Resampling&) = delete;
    ~Resampling();

    Outcome Open(ConverterState& state, const std::filesystem::path& input, ConverterHost& host);
    Outcome Run(ConverterState& state, ConverterHost& host);

private:
    Outcome Fail(ConverterState& state, ConverterHost& host, Notice notice, int systemError = 0);
    Outcome FailWith(ConverterState& state, ConverterHost& host, std::string text, NoticeFile file);

    Options options_;
    std::filesystem::path input_;
    std::unique_ptr<SoundFile> file_;
    std::string noticeText_;  // what a notice of this run views
};

// What the level options make of a signal with this peak (linear, 0 when
// silent) and integrated loudness (LUFS; not finite when unmeasurable).
struct Gain {
    double Factor = 1.0;
    bool PeakLimited = false;  // loudness gain lowered to keep the peak at -1 dBFS
};
Gain GainFor(const Options& options, double peak, double loudness);

// Triangular dither of one output step, from a fixed seed: the same input
// gives the same bytes.
class TpdfDither {
public:
    float Next() noexcept;

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// Scales, dithers (when `dither` is given), clamps to [-1, 1] and maps every
// sample to its unsigned 8-bit value. Returns how many samples were clipped.
// The samples must be finite.
std::size_t MapBlock(std::span<float> samples, float gain, TpdfDither* dither, std::span<std::uint8_t> out);

}  // namespace vorn::resample

namespace vorn::resample {

// The file name extensions of the containers this build of libsndfile reads.
std::vector<std::string> ReadableFormats();

}  // namespace vorn::resample
