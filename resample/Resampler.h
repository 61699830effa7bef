// The resampling stage: libsoxr from the input's rate to 16 kHz, mono.
#pragma once

#include <soxr.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "Stages.h"

namespace vorn::resample {

// libsoxr at its very-high-quality recipe, handing what it makes to the
// next stage; nothing at all when the input already is 16 kHz.
class Resampler final : public Stage {
public:
    // `maxBlock`: the most samples one Flow hands in.
    Resampler(double inputRate, std::size_t maxBlock, Stage& next) : next_(next), out_(maxBlock * 4 + 64) {
        if (inputRate == kOutputRate) return;
        const soxr_io_spec_t io = Libraries().SoxrIoSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = Libraries().SoxrQualitySpec(SOXR_VHQ, 0);
        soxr_error_t error = nullptr;
        soxr_ = Libraries().SoxrCreate(inputRate, kOutputRate, 1, &error, &io, &quality, nullptr);
        if (error != nullptr) error_ = error;
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler() { Libraries().SoxrDelete(soxr_); }

    [[nodiscard]] bool Active() const noexcept { return soxr_ != nullptr; }
    // libsoxr's reason, when it could not start or stopped (ResamplerFailed).
    [[nodiscard]] const std::optional<std::string>& Error() const noexcept { return error_; }

    StageStatus Flow(std::span<float> in) override {
        if (!Active()) return in.empty() ? StageStatus::Flowing : next_.Flow(in);
        return Process(in, false);
    }
    StageStatus Drain() override {
        if (Active()) {
            if (const StageStatus status = Process({}, true); status != StageStatus::Flowing) return status;
        }
        return next_.Drain();
    }

private:
    // Feeds `in` (at the end: nothing, and what the filter still holds comes
    // out) and hands on what comes out.
    StageStatus Process(std::span<float> in, bool end) {
        const float* next = in.data();
        std::size_t left = in.size();
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            if (const soxr_error_t error =
                    Libraries().SoxrProcess(soxr_, end ? nullptr : next, left, &used, out_.data(), out_.size(), &made)) {
                error_ = error;
                return StageStatus::ResamplerFailed;
            }
            next += used;
            left -= used;
            if (made > 0) {
                if (const StageStatus status = next_.Flow(std::span<float>(out_.data(), made)); status != StageStatus::Flowing) {
                    return status;
                }
            }
            // Done when the input is taken and the resampler had no more to give.
            if (end ? made == 0 : left == 0 && made < out_.size()) return StageStatus::Flowing;
        }
    }

    Stage& next_;
    soxr_t soxr_ = nullptr;
    std::optional<std::string> error_;
    std::vector<float> out_;
};

}  // namespace vorn::resample
