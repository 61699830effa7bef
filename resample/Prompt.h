// The figures of a finished prompt, for --check --stats: how long, how big,
// how loud, and how much silence it holds at each end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>

namespace vorn::resample {

class Measure;

struct PromptFigures {
    double Seconds = 0;
    std::uint64_t Bytes = 0;     // the whole file
    double LoudnessLufs = 0;     // not finite: not measurable (silent or shorter than 0.4 s)
    double PeakDbfs = 0;         // not finite: silent
    double SilenceStart = 0;     // seconds
    double SilenceEnd = 0;
};

// A sample within one step of the centre counts as silence: below -42 dBFS,
// less than the 8-bit output can tell from its own rounding.
inline constexpr int kSilenceSteps = 1;

// Measures the 16 kHz 8-bit samples of a prompt given block by block.
class PromptMeter {
public:
    PromptMeter();
    PromptMeter(const PromptMeter&) = delete;
    PromptMeter& operator=(const PromptMeter&) = delete;
    ~PromptMeter();
    void Add(std::span<const std::uint8_t> samples);
    [[nodiscard]] PromptFigures Figures(std::uint64_t fileBytes) const;

private:
    std::unique_ptr<Measure> meter_;  // the loudness, through libebur128
    std::uint64_t samples_ = 0;
    std::uint64_t leading_ = 0;  // silent samples before the first sound
    std::uint64_t run_ = 0;      // silent samples since the last sound
    bool sound_ = false;
    int peak_ = 0;               // in steps from the centre
};

// The figures of a prompt file that CheckReadiness finds ready; nothing when
// it cannot be read or the resampling mode's libraries are missing.
std::optional<PromptFigures> MeasurePrompt(const std::filesystem::path& file);

}  // namespace vorn::resample
