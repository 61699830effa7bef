// The resampling stage: libsoxr from the input's rate to 16 kHz, mono.
#pragma once

#include <soxr.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "ConverterHost.h"
#include "ResampleMessages.h"
#include "Stages.h"

namespace vorn::resample {

// Why a pass stopped early: its sink said stop (and knows why), or a notice
// about one of the files.
struct Failure {
    std::string Text;
    NoticeFile File = NoticeFile::Input;
    bool BySink = false;
};
inline const Failure kStoppedBySink{.Text = {}, .File = NoticeFile::Input, .BySink = true};

// libsoxr at its very-high-quality recipe, or nothing at all when the input
// already is 16 kHz.
class Resampler {
public:
    // `maxBlock`: the most samples one Push hands in.
    Resampler(double inputRate, std::size_t maxBlock) : out_(maxBlock * 4 + 64) {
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
    [[nodiscard]] const std::optional<std::string>& Error() const noexcept { return error_; }

    // Feeds `in` (nothing: the input has ended) and hands what comes out to
    // `sink`, which returns false to stop.
    template <typename Sink>
    std::optional<Failure> Push(std::span<float> in, bool end, Sink&& sink) {
        if (!Active()) {
            if (!in.empty() && !sink(in)) return kStoppedBySink;
            return std::nullopt;
        }
        const float* next = in.data();
        std::size_t left = in.size();
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            if (const soxr_error_t error =
                    Libraries().SoxrProcess(soxr_, end ? nullptr : next, left, &used, out_.data(), out_.size(), &made)) {
                return Failure{std::string(kResamplerFailed) + error, NoticeFile::Input};
            }
            next += used;
            left -= used;
            if (made > 0 && !sink(std::span<float>(out_.data(), made))) return kStoppedBySink;
            // Done when the input is taken and the resampler had no more to give.
            if (end ? made == 0 : left == 0 && made < out_.size()) return std::nullopt;
        }
    }

private:
    soxr_t soxr_ = nullptr;
    std::optional<std::string> error_;
    std::vector<float> out_;
};

}  // namespace vorn::resample
