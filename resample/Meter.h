// The first pass's stage for the level options: the peak and the EBU R128
// integrated loudness of the 16 kHz signal.
#pragma once

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>

#include "AudioLibraries.h"
#include "Stages.h"

namespace vorn::resample {

// The peak and, when asked for, the integrated loudness of the 16 kHz signal.
class Measure final : public Stage {
public:
    explicit Measure(bool loudness) {
        if (loudness) meter_.reset(Libraries().Ebur128Init(1, kOutputRate, EBUR128_MODE_I));
    }
    // It never stops a pass.
    StageStatus Flow(std::span<float> samples) override {
        for (const float s : samples) peak_ = std::max(peak_, static_cast<double>(std::fabs(s)));
        if (meter_) Libraries().Ebur128AddFramesFloat(meter_.get(), samples.data(), samples.size());
        return StageStatus::Flowing;
    }
    StageStatus Drain() override { return StageStatus::Flowing; }
    [[nodiscard]] double Peak() const noexcept { return peak_; }
    [[nodiscard]] double Loudness() const {
        double loudness = -HUGE_VAL;
        if (meter_ && Libraries().Ebur128LoudnessGlobal(meter_.get(), &loudness) != EBUR128_SUCCESS) return -HUGE_VAL;
        return loudness;
    }

private:
    struct Destroy {
        void operator()(ebur128_state* state) const { Libraries().Ebur128Destroy(&state); }
    };
    std::unique_ptr<ebur128_state, Destroy> meter_;
    double peak_ = 0;
};

}  // namespace vorn::resample
