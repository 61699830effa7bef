/*
 * Turns unsigned 8-bit samples into a prompt's length, loudness, peak and end silences.
 * MeasurePrompt takes the data length from the file's header and feeds blocks to Add, whose
 * running totals Figures then converts. The audio libraries must be loaded before a PromptMeter is
 * made, as its constructor sets up the loudness meter through them.
 */
#include "Prompt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "ConverterState.h"
#include "Meter.h"
#include "Stream.h"

namespace vorn::resample {

PromptMeter::PromptMeter() : meter_(std::make_unique<Measure>(true)) {}
// Defined here, where Measure is complete: the unique_ptr cannot delete a type only declared.
PromptMeter::~PromptMeter() = default;

void PromptMeter::Add(std::span<const std::uint8_t> samples) {
    std::vector<float> levels(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const int step = samples[i] - 128;
        levels[i] = static_cast<float>(step) / 128.0f;
        peak_ = std::max(peak_, std::abs(step));
        if (std::abs(step) <= kSilenceSteps) {
            ++run_;
        } else {
            // Only the first sound sets leading_. run_ carries over between blocks: steps 0, 1, 5,
            // 0 leave leading_ 2 and run_ 1, however they are split.
            if (!sound_) leading_ = run_;
            sound_ = true;
            run_ = 0;
        }
    }
    samples_ += samples.size();
    meter_->Flow(levels);
}

PromptFigures PromptMeter::Figures(std::uint64_t fileBytes) const {
    const auto seconds = [](std::uint64_t samples) { return static_cast<double>(samples) / kOutputRate; };
    PromptFigures figures;
    figures.Seconds = seconds(samples_);
    figures.Bytes = fileBytes;
    figures.LoudnessLufs = meter_->Loudness();
    // Full scale is 128 steps, so a peak of 64 gives about -6.02 dBFS.
    figures.PeakDbfs = peak_ > 0 ? 20 * std::log10(peak_ / 128.0) : -HUGE_VAL;
    // Silent throughout: all of it is silence at either end.
    figures.SilenceStart = seconds(sound_ ? leading_ : samples_);
    figures.SilenceEnd = seconds(run_);
    return figures;
}

std::optional<PromptFigures> MeasurePrompt(const std::filesystem::path& file) {
    if (std::string why; LoadAudioLibraries(why) == nullptr) return std::nullopt;
    InputStream stream = InputStream::OpenForReading(file);
    if (!stream || !stream.SeekTo(40)) return std::nullopt;
    std::array<std::uint8_t, 4> size{};
    if (stream.Read(size.data(), size.size()) != size.size()) return std::nullopt;
    std::uint64_t left = 0;
    // Little-endian: bytes 00 7D 00 00 make 32000 samples, two seconds.
    for (std::size_t i = 0; i < size.size(); ++i) left |= static_cast<std::uint64_t>(size[i]) << (8 * i);
    PromptMeter meter;
    std::vector<std::uint8_t> block(65536);
    while (left > 0) {
        const std::size_t read = stream.Read(block.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size())));
        // A file shorter than its header declares is measured as far as it goes.
        if (read == 0) break;
        meter.Add(std::span<const std::uint8_t>(block.data(), read));
        left -= read;
    }
    if (stream.HasError()) return std::nullopt;
    return meter.Figures(stream.Size());
}

}  // namespace vorn::resample
