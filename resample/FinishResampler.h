// The finish's resampler to 16 kHz, which meets a recording's ends as if it
// went on beyond them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <span>
#include <vector>

#include "Finish.h"
#include "Resampler.h"
#include "Stages.h"

namespace vorn::resample {

// Hands on what comes between its first and its last `ends` samples, which
// it drops: those at the start at once, those at the end held back. The
// first block it hands on is kFirstBlock long where the recording has that
// much: the high-pass after it foretells what came before the recording
// from its first block.
class DropEnds final : public Stage {
public:
    DropEnds(std::size_t ends, Stage& next) : skip_(ends), hold_(ends), next_(next) {}
    StageStatus Flow(std::span<float> block) override {
        const std::size_t skipped = std::min(skip_, block.size());
        skip_ -= skipped;
        block = block.subspan(skipped);
        held_.insert(held_.end(), block.begin(), block.end());
        if (held_.size() <= hold_ + (started_ ? 0 : kFirstBlock)) return StageStatus::Flowing;
        return HandOn();
    }
    StageStatus Drain() override {
        if (held_.size() > hold_) {
            if (const StageStatus status = HandOn(); status != StageStatus::Flowing) return status;
        }
        return next_.Drain();
    }

private:
    static constexpr std::size_t kFirstBlock = 2048;
    StageStatus HandOn() {
        started_ = true;
        const std::size_t out = held_.size() - hold_;
        const StageStatus status = next_.Flow(std::span<float>(held_.data(), out));
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(out));
        return status;
    }
    std::size_t skip_;  // still to drop at the start
    std::size_t hold_;
    Stage& next_;
    bool started_ = false;
    std::vector<float> held_;
};

// The finish's resampler. libsoxr takes silence to come before the first
// sample and after the last: hum or a voice there from the first sample on,
// or to the last, starts or ends with a step, on which its filter rings, far
// above the floor of a clean recording, and the trim would keep the ringing
// as sound. So it first takes what most likely came before (ForetoldBefore)
// and last what most likely came after (ForetoldAfter), each with silence
// beyond it to a whole number of periods of the two rates (`rate` / gcd
// input samples make 16000 / gcd outputs), and their outputs are dropped:
// the rest stay on the grid they had.
class FinishResampler final : public Stage {
public:
    // `maxBlock`: the most samples one Flow hands in.
    FinishResampler(int rate, std::size_t maxBlock, Stage& next)
        : rate_(static_cast<std::uint64_t>(std::max(rate, 1))),
          period_(rate_ / std::gcd(rate_, std::uint64_t{kOutputRate})),
          periods_((ForetoldLength(static_cast<double>(rate_)) + period_ - 1) / period_),
          ends_(Active(rate) ? static_cast<std::size_t>(periods_ * (kOutputRate * period_ / rate_)) : 0, next),
          resampler_(static_cast<double>(rate_), maxBlock, ends_) {}
    StageStatus Flow(std::span<float> block) override {
        if (block.empty() || !resampler_.Active()) return resampler_.Flow(block);
        if (!started_) {
            started_ = true;
            std::vector<float> lead = Padded(ForetoldBefore(block, static_cast<double>(rate_)), true);
            if (const StageStatus status = resampler_.Flow(lead); status != StageStatus::Flowing) return status;
        }
        // The last 50 ms and more, for what comes after.
        const std::size_t keep = 2 * ForetoldLength(static_cast<double>(rate_)) + kTailExtra;
        if (block.size() >= keep) {
            tail_.assign(block.end() - static_cast<std::ptrdiff_t>(keep), block.end());
        } else {
            tail_.insert(tail_.end(), block.begin(), block.end());
            if (tail_.size() > keep) tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(keep));
        }
        return resampler_.Flow(block);
    }
    StageStatus Drain() override {
        if (started_) {
            std::vector<float> lead = Padded(ForetoldAfter(tail_, static_cast<double>(rate_)), false);
            if (const StageStatus status = resampler_.Flow(lead); status != StageStatus::Flowing) return status;
        }
        return resampler_.Drain();
    }
    [[nodiscard]] const Resampler& Inner() const noexcept { return resampler_; }

private:
    static constexpr std::size_t kTailExtra = 64;
    static bool Active(int rate) { return rate != static_cast<int>(kOutputRate); }
    // Silence added beyond `foretold` (before it when `before`) to periods_.
    [[nodiscard]] std::vector<float> Padded(const std::vector<float>& foretold, bool before) const {
        std::vector<float> padded(static_cast<std::size_t>(periods_ * period_), 0.0f);
        std::copy(foretold.begin(), foretold.end(),
                  before ? padded.end() - static_cast<std::ptrdiff_t>(foretold.size()) : padded.begin());
        return padded;
    }
    std::uint64_t rate_;
    std::uint64_t period_;   // input samples of one period
    std::uint64_t periods_;  // of the foretold samples at each end
    bool started_ = false;
    std::vector<float> tail_;
    DropEnds ends_;
    Resampler resampler_;
};

}  // namespace vorn::resample
