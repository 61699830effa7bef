#include "Finish.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::resample {

namespace {

constexpr double kDcWindowSeconds = 0.1;
// Ten times the slowest section's time constant at 300 Hz: the mirror
// image's own start has died away by the time the real samples come.
constexpr double kWarmUpSeconds = 0.03;
constexpr double kFrameSeconds = 0.01;
// The floor is the level that this share of the frames stays below.
constexpr double kFloorShare = 0.1;

std::size_t SamplesIn(double seconds, double rate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * rate)));
}

}  // namespace

// ---- DC removal ----

DcRemover::DcRemover(double rate) : window_(SamplesIn(kDcWindowSeconds, rate)) {}

void DcRemover::Process(std::span<float> samples) {
    if (samples.empty()) return;
    if (!level_) {
        const std::size_t count = std::min(window_, samples.size());
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += samples[i];
        offset_ = sum / static_cast<double>(count);
        level_ = static_cast<float>(offset_);
    }
    const float level = *level_;
    for (float& sample : samples) sample -= level;
}

// ---- High-pass ----

HighPass::HighPass(double rate, double cutoff) : warmUp_(SamplesIn(kWarmUpSeconds, rate)) {
    // Each pair of the Butterworth poles is one section of its own Q, by the
    // bilinear transform warped to the cutoff.
    const double w = 2 * std::numbers::pi * std::min(cutoff, rate * 0.45) / rate;
    const double cosine = std::cos(w);
    for (int k = 0; k < kHighPassOrder / 2; ++k) {
        const double q = 1 / (2 * std::sin(std::numbers::pi * (2 * k + 1) / (2 * kHighPassOrder)));
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        sections_.push_back({.B0 = (1 + cosine) / 2 / a0,
                             .B1 = -(1 + cosine) / a0,
                             .B2 = (1 + cosine) / 2 / a0,
                             .A1 = -2 * cosine / a0,
                             .A2 = (1 - alpha) / a0});
    }
}

void HighPass::Process(std::span<float> samples) {
    if (!started_ && !samples.empty()) {
        started_ = true;
        // The odd mirror image keeps the level and the slope at the first
        // sample, which is what a started filter needs to see no step.
        const std::size_t count = std::min(warmUp_, samples.size() - 1);
        std::vector<float> mirror(count);
        for (std::size_t i = 0; i < count; ++i) mirror[i] = 2 * samples[0] - samples[count - i];
        Filter(mirror);
    }
    Filter(samples);
}

void HighPass::Filter(std::span<float> samples) {
    for (Section& s : sections_) {
        // Transposed direct form II; the section's state in locals for the loop.
        double z1 = s.Z1, z2 = s.Z2;
        for (float& sample : samples) {
            const double x = sample;
            const double y = s.B0 * x + z1;
            z1 = s.B1 * x - s.A1 * y + z2;
            z2 = s.B2 * x - s.A2 * y;
            sample = static_cast<float>(y);
        }
        s.Z1 = z1;
        s.Z2 = z2;
    }
}

// ---- Trimming ----

SpeechFinder::SpeechFinder(double rate) : rate_(rate), frameLength_(SamplesIn(kFrameSeconds, rate)) {}

void SpeechFinder::Add(std::span<const float> samples) {
    for (const float sample : samples) {
        energy_ += static_cast<double>(sample) * sample;
        if (++inFrame_ == frameLength_) EndFrame();
    }
    samples_ += samples.size();
}

void SpeechFinder::EndFrame() {
    const double meanSquare = energy_ / static_cast<double>(inFrame_);
    int bin = 0;
    if (meanSquare > 0) {
        const double db = 10 * std::log10(meanSquare);
        bin = std::clamp(static_cast<int>(std::floor(db)) - kLowestDb, 0, kBins - 1);
    }
    const auto b = static_cast<std::size_t>(bin);
    if (count_[b]++ == 0) first_[b] = frames_;
    last_[b] = frames_;
    ++frames_;
    energy_ = 0;
    inFrame_ = 0;
}

std::optional<SpeechFinder::Span> SpeechFinder::Keep(double pad) const {
    // The last, shorter frame counts as well.
    SpeechFinder whole = *this;
    if (whole.inFrame_ > 0) whole.EndFrame();
    int loudest = -1;
    for (int b = kBins - 1; b > 0 && loudest < 0; --b) {
        if (whole.count_[static_cast<std::size_t>(b)] > 0) loudest = b;
    }
    if (loudest < 0) return std::nullopt;  // digital silence throughout
    int floor = 0;
    std::uint64_t below = 0;
    for (int b = 0; b < kBins; ++b) {
        below += whole.count_[static_cast<std::size_t>(b)];
        if (static_cast<double>(below) >= kFloorShare * static_cast<double>(whole.frames_)) {
            floor = b;
            break;
        }
    }
    // A bin holds the levels from its value up to 1 dB more.
    const int threshold = std::max({loudest - static_cast<int>(kBelowLoudestDb),
                                    floor + static_cast<int>(kAboveFloorDb), 1});
    if (threshold > loudest) return std::nullopt;  // as loud throughout: nothing stands out as silence
    std::uint64_t firstFrame = whole.frames_;
    std::uint64_t lastFrame = 0;
    for (int b = threshold; b < kBins; ++b) {
        const auto i = static_cast<std::size_t>(b);
        if (whole.count_[i] == 0) continue;
        firstFrame = std::min(firstFrame, whole.first_[i]);
        lastFrame = std::max(lastFrame, whole.last_[i]);
    }
    const auto padding = static_cast<std::uint64_t>(std::llround(std::max(pad, 0.0) * rate_));
    const std::uint64_t start = firstFrame * frameLength_;
    const std::uint64_t end = std::min(samples_, (lastFrame + 1) * frameLength_);
    return Span{start > padding ? start - padding : 0, std::min(samples_, end + padding)};
}

std::span<float> Trimmer::Process(std::span<float> samples) {
    const std::uint64_t begin = position_;
    const std::uint64_t end = position_ + samples.size();
    position_ = end;
    const std::uint64_t from = std::clamp(keep_.From, begin, end);
    const std::uint64_t to = std::clamp(keep_.To, from, end);
    return samples.subspan(static_cast<std::size_t>(from - begin), static_cast<std::size_t>(to - from));
}

// ---- Fades ----

float Fader::GainAt(std::uint64_t distance) const {
    if (distance >= fade_) return 1.0f;
    return static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(distance) /
                                                     static_cast<double>(fade_)));
}

void Fader::Process(std::span<float> samples) {
    for (float& sample : samples) {
        const std::uint64_t i = position_++;
        const std::uint64_t toEnd = i < length_ ? length_ - 1 - i : 0;
        if (i < fade_ || toEnd < fade_) sample *= std::min(GainAt(i), GainAt(toEnd));
    }
}

// ---- Loudness gain and limiter ----

LimiterLoss::LimiterLoss(double rate, double stretchSeconds) : stretch_(SamplesIn(stretchSeconds, rate)) {}

void LimiterLoss::Add(std::span<const float> samples) {
    for (const float sample : samples) {
        energy_ += static_cast<double>(sample) * sample;
        peak_ = std::max(peak_, std::fabs(sample));
        if (++inStretch_ == stretch_) EndStretch();
    }
}

void LimiterLoss::EndStretch() {
    if (peak_ > 0) {
        const double db = 20 * std::log10(static_cast<double>(peak_));
        const int bin = std::clamp(static_cast<int>(std::floor((db - kLowestDb) * kBinsPerDb)), 0, kBins - 1);
        energyByPeak_[static_cast<std::size_t>(bin)] += energy_;
    }
    energy_ = 0;
    peak_ = 0;
    inStretch_ = 0;
}

double LimiterLoss::LossDb(double gain, double ceiling) const {
    double before = 0;
    double after = 0;
    for (int b = 0; b < kBins; ++b) {
        const double energy = energyByPeak_[static_cast<std::size_t>(b)];
        if (energy == 0) continue;
        // The middle of the bin.
        const double peak = std::pow(10.0, (kLowestDb + (b + 0.5) / kBinsPerDb) / 20) * gain;
        const double kept = peak > ceiling ? ceiling / peak : 1.0;
        before += energy;
        after += energy * kept * kept;
    }
    return before > 0 && after > 0 ? 10 * std::log10(before / after) : 0.0;
}

Gain FinishGain(double target, double loudness, const LimiterLoss& loss, double ceiling) {
    Gain gain;
    if (!std::isfinite(loudness)) return gain;
    // The loss grows more slowly than the gain: a few rounds settle it.
    double db = target - loudness;
    for (int round = 0; round < 20; ++round) {
        db = target - loudness + loss.LossDb(std::pow(10.0, db / 20), ceiling);
    }
    gain.Factor = std::pow(10.0, db / 20);
    if (!(gain.Factor <= kMaxGain)) {
        gain.Factor = kMaxGain;
        gain.MaxLimited = true;
    }
    return gain;
}

Limiter::Limiter(double gain, float ceiling, std::size_t lookahead, double release)
    : gain_(gain),
      ceiling_(ceiling),
      delay_(std::max<std::size_t>(lookahead, 1) - 1),
      release_(release > 0 ? 1 - std::exp(-1 / release) : 1),
      delayed_(delay_ + 1, 0.0f),
      minIndex_(delay_ + 1),
      minNeed_(delay_ + 1),
      held_(delay_ + 1, 1.0),
      heldSum_(static_cast<double>(delay_ + 1)) {
    out_.reserve(kOutBlock);
}

void Limiter::Step(float sample) {
    const std::size_t length = delay_ + 1;
    const std::uint64_t index = taken_++;
    const std::size_t slot = static_cast<std::size_t>(index % length);
    const double value = static_cast<double>(sample) * gain_;
    const double magnitude = std::fabs(value);
    const double need = magnitude > ceiling_ ? ceiling_ / magnitude : 1.0;

    // The least need over the window: a queue of falling needs, oldest first.
    while (minSize_ > 0 && minNeed_[(minHead_ + minSize_ - 1) % length] >= need) --minSize_;
    minIndex_[(minHead_ + minSize_) % length] = index;
    minNeed_[(minHead_ + minSize_) % length] = need;
    ++minSize_;
    while (minIndex_[minHead_] + length <= index) {
        minHead_ = (minHead_ + 1) % length;
        --minSize_;
    }
    released_ = std::min(minNeed_[minHead_], released_ + (1 - released_) * release_);
    heldSum_ += released_ - held_[slot];
    held_[slot] = released_;

    // The sample `delay_` behind this one leaves now; it was stored in the
    // slot after this one's.
    const std::size_t leaving = static_cast<std::size_t>((index + 1) % length);
    delayed_[slot] = static_cast<float>(value);
    if (index < delay_) return;
    const double applied = std::min(1.0, heldSum_ / static_cast<double>(length));
    // The average is below every need it covers; the clamp only catches the
    // last bit of float rounding.
    const float out = std::clamp(static_cast<float>(delayed_[leaving] * applied), -ceiling_, ceiling_);
    out_.push_back(out);
    if (applied < 1 - 1e-6) {
        ++reduced_;
        deepest_ = std::min(deepest_, applied);
    }
}

double Limiter::DeepestDb() const { return 20 * std::log10(deepest_); }

}  // namespace vorn::resample
