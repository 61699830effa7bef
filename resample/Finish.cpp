#include "Finish.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "Prediction.h"

namespace vorn::resample {

namespace {

constexpr double kDcWindowSeconds = 0.1;
// The high-pass's warm-up: 30 ms foretold before the first sample (ten
// times the slowest section's time constant at 300 Hz), faded in over its
// first half so that its own start has died away by the time the real
// samples come. The predictor learns from the first 50 ms (two and a half
// cycles of 50 Hz hum, three of 60 Hz); order 16 holds the hum and its
// harmonics below the cutoff (five of them take ten), and foretold a voice
// cut at its first sample better than 24 or 32 did.
constexpr double kWarmUpSeconds = 0.03;
constexpr double kWarmUpFadeSeconds = 0.015;
constexpr double kPredictorSeconds = 0.05;
constexpr std::size_t kPredictorOrder = 16;
constexpr double kFrameSeconds = 0.01;
// The floor is the level that this share of the frames stays below.
constexpr double kFloorShare = 0.1;

// Sums in four lanes: one running sum would wait on itself at every sample.
double SumOfSquares(std::span<const float> samples) {
    double lanes[4] = {0, 0, 0, 0};
    std::size_t i = 0;
    for (; i + 4 <= samples.size(); i += 4) {
        for (std::size_t k = 0; k < 4; ++k) lanes[k] += static_cast<double>(samples[i + k]) * samples[i + k];
    }
    for (; i < samples.size(); ++i) lanes[0] += static_cast<double>(samples[i]) * samples[i];
    return (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

std::size_t SamplesIn(double seconds, double rate) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * rate)));
}

}  // namespace

// ---- DC removal ----

DcRemover::DcRemover(double rate) : window_(SamplesIn(kDcWindowSeconds, rate)) {}

float DcRemover::LevelFor(std::span<const float> samples) {
    if (!level_ && !samples.empty()) {
        const std::size_t count = std::min(window_, samples.size());
        double sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += samples[i];
        offset_ = sum / static_cast<double>(count);
        level_ = static_cast<float>(offset_);
    }
    return level_.value_or(0.0f);
}

void DcRemover::Process(std::span<float> samples) {
    const float level = LevelFor(samples);
    // Eight at a time, which the compiler makes vector operations at -O2
    // too; the rest one by one.
    float* const data = samples.data();
    const std::size_t n = samples.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) data[i + k] -= level;
    }
    for (; i < n; ++i) data[i] -= level;
}

// ---- High-pass ----

std::vector<float> ForetoldBefore(std::span<const float> samples, double rate) {
    const std::size_t fit = SamplesIn(kPredictorSeconds, rate);
    std::vector<double> before =
        PredictBefore(samples.first(std::min(fit, samples.size())), kPredictorOrder, SamplesIn(kWarmUpSeconds, rate));
    FadeIn(before, SamplesIn(kWarmUpFadeSeconds, rate));
    std::vector<float> past(before.size());
    std::transform(before.begin(), before.end(), past.begin(), [](double v) { return static_cast<float>(v); });
    return past;
}

std::vector<float> ForetoldAfter(std::span<const float> samples, double rate) {
    const std::span<const float> last = samples.last(std::min(SamplesIn(kPredictorSeconds, rate), samples.size()));
    const std::vector<float> reversed(last.rbegin(), last.rend());
    std::vector<float> after = ForetoldBefore(reversed, rate);
    std::reverse(after.begin(), after.end());
    return after;
}

std::size_t ForetoldLength(double rate) { return SamplesIn(kWarmUpSeconds, rate); }

HighPass::HighPass(double rate, double cutoff) : rate_(rate) {
    // Each pair of the Butterworth poles is one section of its own Q, by the
    // bilinear transform warped to the cutoff.
    const double w = 2 * std::numbers::pi * std::min(cutoff, rate * 0.45) / rate;
    const double cosine = std::cos(w);
    for (std::size_t k = 0; k < sections_.size(); ++k) {
        const double q = 1 / (2 * std::sin(std::numbers::pi * static_cast<double>(2 * k + 1) / (2 * kHighPassOrder)));
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        sections_[k] = {.B0 = (1 + cosine) / 2 / a0,
                        .B1 = -(1 + cosine) / a0,
                        .B2 = (1 + cosine) / 2 / a0,
                        .A1 = -2 * cosine / a0,
                        .A2 = (1 - alpha) / a0};
    }
}

void HighPass::Process(std::span<float> samples) {
    WarmUp(samples);
    Filter(samples);
}

void HighPass::WarmUp(std::span<const float> samples) {
    if (!started_ && !samples.empty()) {
        started_ = true;
        std::vector<float> past = ForetoldBefore(samples, rate_);
        Filter(past);
    }
}

namespace {

// One section on one sample, in transposed direct form II. The feedback
// comes last in each sum: the next sample waits on y for a multiply, a
// subtraction and an addition, not for one addition more.
struct SectionStep {
    double B0, B1, B2, A1, A2;
    double Z1, Z2;
    double operator()(double x) {
        const double y = B0 * x + Z1;
        Z1 = (B1 * x + Z2) - A1 * y;
        Z2 = B2 * x - A2 * y;
        return y;
    }
};

}  // namespace

void HighPass::Filter(std::span<float> samples) {
    static_assert(kHighPassOrder == 6, "three sections, pipelined below");
    const auto load = [](const Section& s) { return SectionStep{s.B0, s.B1, s.B2, s.A1, s.A2, s.Z1, s.Z2}; };
    SectionStep a = load(sections_[0]), b = load(sections_[1]), c = load(sections_[2]);
    const std::size_t n = samples.size();
    if (n < 2) {
        for (float& sample : samples) sample = static_cast<float>(c(b(a(sample))));
    } else {
        // Skewed: each round takes the first section on one sample, the
        // second on the one before and the third on the one before that.
        // The three do not wait on each other, so they run side by side;
        // one sample through all three would wait at every section.
        double fromA = a(samples[0]);
        double fromB = b(fromA);
        fromA = a(samples[1]);
        for (std::size_t i = 2; i < n; ++i) {
            const double nextA = a(samples[i]);
            const double nextB = b(fromA);
            samples[i - 2] = static_cast<float>(c(fromB));
            fromA = nextA;
            fromB = nextB;
        }
        samples[n - 2] = static_cast<float>(c(fromB));
        samples[n - 1] = static_cast<float>(c(b(fromA)));
    }
    const auto store = [](Section& s, const SectionStep& step) {
        s.Z1 = step.Z1;
        s.Z2 = step.Z2;
    };
    store(sections_[0], a);
    store(sections_[1], b);
    store(sections_[2], c);
}

// ---- The measuring pass's rate ----

// ---- Trimming ----

SpeechFinder::SpeechFinder(double rate) : rate_(rate), frameLength_(SamplesIn(kFrameSeconds, rate)) {}

void SpeechFinder::Add(std::span<const float> samples) {
    samples_ += samples.size();
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), frameLength_ - inFrame_);
        energy_ += SumOfSquares(samples.first(take));
        inFrame_ += take;
        samples = samples.subspan(take);
        if (inFrame_ == frameLength_) EndFrame();
    }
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

void Fader::DropHandedOut() {
    // What was handed out last time goes; what was held back moves up.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(handedOut_));
    position_ += handedOut_;
}

std::span<float> Fader::Process(std::span<const float> samples) {
    DropHandedOut();
    buffer_.insert(buffer_.end(), samples.begin(), samples.end());
    const auto fade = static_cast<std::size_t>(std::min<std::uint64_t>(fade_, buffer_.size()));
    handedOut_ = buffer_.size() - fade;
    // Only the samples within a fade of the start change.
    for (std::uint64_t i = position_; i < std::min(fade_, position_ + handedOut_); ++i) {
        buffer_[static_cast<std::size_t>(i - position_)] *= GainAt(i);
    }
    return std::span<float>(buffer_).first(handedOut_);
}

std::span<float> Fader::Finish() {
    DropHandedOut();
    handedOut_ = buffer_.size();
    // Where the fades meet, the lower gain of the two.
    const std::uint64_t length = position_ + buffer_.size();
    for (std::size_t k = 0; k < buffer_.size(); ++k) {
        const std::uint64_t i = position_ + k;
        buffer_[k] *= std::min(GainAt(i), GainAt(length - 1 - i));
    }
    return buffer_;
}

// ---- Loudness gain and limiter ----

LimiterLoss::LimiterLoss(double rate, double stretchSeconds) : stretch_(SamplesIn(stretchSeconds, rate)) {}

void LimiterLoss::Add(std::span<const float> samples) {
    while (!samples.empty()) {
        const std::size_t take = std::min(samples.size(), stretch_ - inStretch_);
        const std::span<const float> part = samples.first(take);
        energy_ += SumOfSquares(part);
        for (const float sample : part) peak_ = std::max(peak_, std::fabs(sample));
        inStretch_ += take;
        samples = samples.subspan(take);
        if (inStretch_ == stretch_) EndStretch();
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

LoudnessMeter::LoudnessMeter(double rate)
    : subBlock_(SamplesIn(0.1, rate)),
      energyByLoudness_(static_cast<std::size_t>(kBins)),
      blocksByLoudness_(static_cast<std::size_t>(kBins)) {
    // BS.1770's two stages, by the bilinear transform at this rate: a shelf
    // of +4 dB above some 1.7 kHz (the head), and a high-pass at 38 Hz.
    const double shelfK = std::tan(std::numbers::pi * 1681.974450955533 / rate);
    const double shelfQ = 0.7071752369554196;
    const double vh = std::pow(10.0, 3.999843853973347 / 20);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + shelfK / shelfQ + shelfK * shelfK;
    shelf_ = {.B0 = (vh + vb * shelfK / shelfQ + shelfK * shelfK) / a0,
              .B1 = 2 * (shelfK * shelfK - vh) / a0,
              .B2 = (vh - vb * shelfK / shelfQ + shelfK * shelfK) / a0,
              .A1 = 2 * (shelfK * shelfK - 1) / a0,
              .A2 = (1 - shelfK / shelfQ + shelfK * shelfK) / a0};
    const double k = std::tan(std::numbers::pi * 38.13547087602444 / rate);
    const double q = 0.5003270373238773;
    const double h0 = 1 + k / q + k * k;
    highPass_ = {.B0 = 1, .B1 = -2, .B2 = 1, .A1 = 2 * (k * k - 1) / h0, .A2 = (1 - k / q + k * k) / h0};
}

void LoudnessMeter::Add(std::span<const float> samples) {
    // K-weighted into a buffer in one sweep (both stages on each sample;
    // they overlap in the CPU), then summed by sub-block.
    weighted_.resize(samples.size());
    SectionStep shelf{shelf_.B0, shelf_.B1, shelf_.B2, shelf_.A1, shelf_.A2, shelf_.Z1, shelf_.Z2};
    SectionStep highPass{highPass_.B0, highPass_.B1, highPass_.B2, highPass_.A1, highPass_.A2, highPass_.Z1, highPass_.Z2};
    if (!samples.empty()) {
        // Skewed as the high-pass's sections: the shelf on one sample, the
        // high-pass on the one before.
        double fromShelf = shelf(samples[0]);
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const double next = shelf(samples[i]);
            weighted_[i - 1] = static_cast<float>(highPass(fromShelf));
            fromShelf = next;
        }
        weighted_[samples.size() - 1] = static_cast<float>(highPass(fromShelf));
    }
    shelf_.Z1 = shelf.Z1;
    shelf_.Z2 = shelf.Z2;
    highPass_.Z1 = highPass.Z1;
    highPass_.Z2 = highPass.Z2;
    AddWeighted(weighted_);
}

void LoudnessMeter::AddWeighted(std::span<const float> left) {
    while (!left.empty()) {
        const std::size_t take = std::min(left.size(), subBlock_ - inSubBlock_);
        energy_ += SumOfSquares(left.first(take));
        inSubBlock_ += take;
        left = left.subspan(take);
        if (inSubBlock_ == subBlock_) EndSubBlock();
    }
}

void LoudnessMeter::EndSubBlock() {
    // A block is this sub-block and the three before it.
    if (++subBlocks_ >= 4) {
        const double block = (energy_ + previous_[0] + previous_[1] + previous_[2]) / static_cast<double>(4 * subBlock_);
        const double lufs = -0.691 + 10 * std::log10(block);
        if (block > 0 && lufs >= kLowestLufs) {
            const auto bin = static_cast<std::size_t>(
                std::min(kBins - 1, static_cast<int>((lufs - kLowestLufs) * kBinsPerLu)));
            energyByLoudness_[bin] += block;
            ++blocksByLoudness_[bin];
        }
    }
    previous_ = {previous_[1], previous_[2], energy_};
    energy_ = 0;
    inSubBlock_ = 0;
}

double LoudnessMeter::Loudness() const {
    double energy = 0;
    std::uint64_t blocks = 0;
    for (std::size_t b = 0; b < energyByLoudness_.size(); ++b) {
        energy += energyByLoudness_[b];
        blocks += blocksByLoudness_[b];
    }
    if (blocks == 0) return -HUGE_VAL;
    // The relative gate: 10 LU below the mean of the blocks above -70 LUFS.
    const double gate = -0.691 + 10 * std::log10(energy / static_cast<double>(blocks)) - 10;
    const auto first = static_cast<std::size_t>(std::clamp((gate - kLowestLufs) * kBinsPerLu, 0.0, kBins - 1.0));
    energy = 0;
    blocks = 0;
    for (std::size_t b = first; b < energyByLoudness_.size(); ++b) {
        energy += energyByLoudness_[b];
        blocks += blocksByLoudness_[b];
    }
    return blocks == 0 ? -HUGE_VAL : -0.691 + 10 * std::log10(energy / static_cast<double>(blocks));
}

void HighPassAndWeigh(HighPass& highPass, LoudnessMeter& meter, std::span<float> samples) {
    highPass.WarmUp(samples);
    const std::size_t n = samples.size();
    meter.weighted_.resize(n);
    float* const weighted = meter.weighted_.data();
    const auto load = [](const auto& s) { return SectionStep{s.B0, s.B1, s.B2, s.A1, s.A2, s.Z1, s.Z2}; };
    SectionStep a = load(highPass.sections_[0]), b = load(highPass.sections_[1]), c = load(highPass.sections_[2]);
    SectionStep shelf = load(meter.shelf_), lowCut = load(meter.highPass_);
    // Skewed as in HighPass::Filter, over five sections: round i takes the
    // first on sample i, the second on sample i - 1, and so on. Only the
    // first and last four rounds have sections with nothing to do.
    double fromA = 0, fromB = 0, fromShelf = 0;
    const auto round = [&](std::size_t i, auto edge) {
        const auto on = [&](std::size_t lag) { return !decltype(edge)::value || (i >= lag && i - lag < n); };
        double nextA = 0, nextB = 0, nextShelf = 0;
        if (on(0)) nextA = a(samples[i]);
        if (on(1)) nextB = b(fromA);
        if (on(2)) samples[i - 2] = static_cast<float>(c(fromB));
        if (on(3)) nextShelf = shelf(samples[i - 3]);
        if (on(4)) weighted[i - 4] = static_cast<float>(lowCut(fromShelf));
        fromA = nextA;
        fromB = nextB;
        fromShelf = nextShelf;
    };
    std::size_t i = 0;
    for (; i < std::min<std::size_t>(4, n); ++i) round(i, std::true_type{});
    for (; i < n; ++i) round(i, std::false_type{});
    for (; i < n + 4; ++i) round(i, std::true_type{});
    const auto store = [](auto& s, const SectionStep& step) {
        s.Z1 = step.Z1;
        s.Z2 = step.Z2;
    };
    store(highPass.sections_[0], a);
    store(highPass.sections_[1], b);
    store(highPass.sections_[2], c);
    store(meter.shelf_, shelf);
    store(meter.highPass_, lowCut);
    meter.AddWeighted(std::span<const float>(weighted, n));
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
      kept_(release > 0 ? std::exp(-1 / release) : 0),
      delayed_(delay_ + 1, 0.0f),
      need_(delay_ + 1, 1.0),
      fromEnd_(delay_ + 2, 1.0),
      held_(delay_ + 1, 1.0),
      heldSum_(static_cast<double>(delay_ + 1)),
      out_(kOutBlock) {}

void Limiter::Steps(std::span<const float> samples) {
    // The state in locals for the loop: the stores of the samples that
    // leave would otherwise make the compiler reload every member.
    const std::size_t length = delay_ + 1;
    const double share = 1 / static_cast<double>(length);  // a multiply a sample, not a division
    const double gain = gain_;
    const float ceiling = ceiling_;
    const double kept = kept_;
    float* const delayed = delayed_.data();
    double* const need = need_.data();
    double* const fromEnd = fromEnd_.data();
    double* const held = held_.data();
    float* const out = out_.data();
    std::size_t outCount = outCount_;
    double soFar = soFar_;
    std::size_t slot = slot_;
    double heldSum = heldSum_;
    double depth = depth_;
    std::uint64_t index = taken_;
    double deepest = deepest_;
    std::uint64_t reduced = reduced_;
    for (const float sample : samples) {
        // The rings and the blocks line up: `here` is this sample's place in
        // its block too.
        const std::size_t here = slot;
        slot = slot + 1 == length ? 0 : slot + 1;
        const double value = static_cast<double>(sample) * gain;
        const double magnitude = std::fabs(value);
        const double needed = magnitude > ceiling ? ceiling / magnitude : 1.0;

        // The least need over the window: no need is above 1, the need of
        // what came before the first sample.
        need[here] = needed;
        soFar = here == 0 ? needed : std::min(soFar, needed);
        const double least = std::min(fromEnd[here + 1], soFar);
        if (slot == 0) {
            double m = 1.0;
            for (std::size_t k = length; k-- > 0;) fromEnd[k] = m = std::min(m, need[k]);
        }
        // Down at once, back up by the release: as a depth below 1 that
        // shrinks by a factor, the next sample waits on a multiply and a
        // comparison only.
        depth = std::max(1 - least, depth * kept);
        const double released = 1 - depth;
        heldSum += released - held[here];
        held[here] = released;

        // The sample `delay_` behind this one leaves now; it was stored in
        // the slot after this one's.
        const std::size_t leaving = slot;
        delayed[here] = static_cast<float>(value);
        if (index++ < delay_) continue;
        const double applied = std::min(1.0, heldSum * share);
        // The average is below every need it covers; the clamp only catches
        // the last bit of float rounding.
        out[outCount++] = std::clamp(static_cast<float>(delayed[leaving] * applied), -ceiling, ceiling);
        if (applied < 1 - 1e-6) {
            ++reduced;
            deepest = std::min(deepest, applied);
        }
    }
    outCount_ = outCount;
    soFar_ = soFar;
    slot_ = slot;
    heldSum_ = heldSum;
    depth_ = depth;
    taken_ = index;
    deepest_ = deepest;
    reduced_ = reduced;
}

double Limiter::DeepestDb() const { return 20 * std::log10(deepest_); }

}  // namespace vorn::resample
