// The finish (--finish): the stages that make a raw recording a prompt for
// the air. Before the resampler, at the input's rate: DC removal; after it,
// at 16 kHz: a 300 Hz high-pass, trimming of the silence at both ends, short
// fades, the loudness gain and a look-ahead peak limiter. The measuring
// pass decides the trim and the gain (SpeechFinder, and the loudness meter
// beside it); the writing pass applies them. None of them needs an audio
// library, and none holds more than a few milliseconds of sound.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Stages.h"

namespace vorn::resample {

// The loudness a finished prompt gets unless another is asked for: loud
// enough for a repeater's audio, with room for the limiter.
inline constexpr double kFinishLoudnessLufs = -16.0;
// The ordinary voice band of FM repeaters starts here: below it are mains
// hum and the sub-audible (CTCSS) tones at 67 to 254 Hz.
inline constexpr double kHighPassHz = 300.0;
inline constexpr int kHighPassOrder = 6;
inline constexpr double kFadeSeconds = 0.005;
inline constexpr double kLimiterCeilingDbfs = -1.0;

// ---- 1. DC removal ----

// Subtracts the level of the first samples (the mean of up to 0.1 s, five
// cycles of 50 Hz hum and six of 60 Hz) from every sample. A filter started
// from zero on a recording that sits at an offset from its first sample on
// would make that offset a step, heard as a click that the trimmer would take
// for sound; taken away first, the high-pass starts from rest. A slow drift
// of the offset is left to the high-pass.
class DcRemover {
public:
    explicit DcRemover(double rate);
    void Process(std::span<float> samples);
    // The level to subtract from `samples` and from everything after them,
    // found in the first samples it is given; for a stage that subtracts it
    // in a loop of its own.
    float LevelFor(std::span<const float> samples);
    // What was subtracted (0 before the first samples).
    [[nodiscard]] double Offset() const noexcept { return offset_; }

private:
    std::size_t window_;
    std::optional<float> level_;
    double offset_ = 0;
};

// ---- 2. High-pass ----

// A Butterworth high-pass of kHighPassOrder at `cutoff`, as second-order
// sections (36 dB per octave at order 6: 50 Hz hum is some 90 dB down, the
// 150 Hz of a voice's fundamental 36 dB). Its state is kept in double: at a
// cutoff this low against the rate, float poles would sit too close to the
// unit circle. Before the first samples it runs over what most likely came
// before them (30 ms, foretold backwards from the first 50 ms by linear
// prediction, and faded in from silence), so that it meets them as if the
// recording had gone on before: hum that is there from the first sample on,
// at whatever phase, and what is left of an offset do not start with a
// click that the trimmer would take for sound.
class LoudnessMeter;

// What most likely came before `samples`, at `rate`: 30 ms foretold from
// their first 50 ms by linear prediction, faded in from silence over its
// first half, oldest first. A filter run over it first meets the first
// sample as if the recording had gone on before.
std::vector<float> ForetoldBefore(std::span<const float> samples, double rate);
// The same after the last of `samples` (from their last 50 ms), nearest
// first, faded out to silence over its second half.
std::vector<float> ForetoldAfter(std::span<const float> samples, double rate);
// How many samples each of the two gives at `rate`.
std::size_t ForetoldLength(double rate);

class HighPass {
public:
    HighPass(double rate, double cutoff = kHighPassHz);
    void Process(std::span<float> samples);

private:
    friend void HighPassAndWeigh(HighPass& highPass, LoudnessMeter& meter, std::span<float> samples);
    struct Section {
        double B0, B1, B2, A1, A2;
        double Z1 = 0, Z2 = 0;
    };
    // Over what came before the first samples, once.
    void WarmUp(std::span<const float> samples);
    void Filter(std::span<float> samples);
    std::array<Section, kHighPassOrder / 2> sections_{};
    double rate_;
    bool started_ = false;
};

// ---- 3. Trimming ----

// Where the sound of a recording begins and ends, relative to its own level:
// in frames of 10 ms, a frame is sound when its level is within 60 dB of the
// loudest frame and at least 10 dB above the recording's floor (the level
// that a tenth of its frames stay below). Memory stays the same whatever the
// length: for each 1 dB step of level, the first and the last frame at it.
class SpeechFinder {
public:
    explicit SpeechFinder(double rate);
    void Add(std::span<const float> samples);

    struct Span {
        std::uint64_t From = 0;  // the first sample kept
        std::uint64_t To = 0;    // one past the last sample kept
    };
    // The samples to keep: from `pad` seconds before the first frame of sound
    // to `pad` seconds after the last, within the recording. Nothing when it
    // holds no sound at all: it is then kept whole.
    [[nodiscard]] std::optional<Span> Keep(double pad) const;
    [[nodiscard]] std::uint64_t Samples() const noexcept { return samples_; }

    // Relative to the loudest frame, and to the floor.
    static constexpr double kBelowLoudestDb = 60.0;
    static constexpr double kAboveFloorDb = 10.0;

private:
    static constexpr int kLowestDb = -160;
    static constexpr int kBins = 180;  // 1 dB each from kLowestDb; the first also holds digital silence
    void EndFrame();

    double rate_;
    std::size_t frameLength_;
    std::uint64_t samples_ = 0;
    std::uint64_t frames_ = 0;
    double energy_ = 0;
    std::size_t inFrame_ = 0;
    std::array<std::uint64_t, kBins> count_{};
    std::array<std::uint64_t, kBins> first_{};
    std::array<std::uint64_t, kBins> last_{};
};

// Passes on only the samples of `keep`, counting the samples it is handed.
class Trimmer {
public:
    explicit Trimmer(SpeechFinder::Span keep) : keep_(keep) {}
    // The part of `samples` that is kept (possibly empty).
    std::span<float> Process(std::span<float> samples);

private:
    SpeechFinder::Span keep_;
    std::uint64_t position_ = 0;
};

// ---- 4. Fades ----

// Raised-cosine fades in and out over `fade` samples at both ends of a run
// whose length is known only at its end (the resampler's last samples decide
// it): its first and last samples become exactly 0, so a prompt neither
// starts nor stops with a click. The last `fade` samples are held back until
// Finish, which fades them out; the rest leave faded in where near the start.
class Fader {
public:
    explicit Fader(std::uint64_t fade) : fade_(fade) {}
    // The samples that can no longer be within a fade of the end; valid
    // until the next call.
    std::span<float> Process(std::span<const float> samples);
    // The samples held back, faded out: the run has ended.
    std::span<float> Finish();

private:
    [[nodiscard]] float GainAt(std::uint64_t distance) const;
    void DropHandedOut();
    std::uint64_t fade_;
    std::uint64_t position_ = 0;  // of buffer_'s first sample in the run
    std::size_t handedOut_ = 0;   // at buffer_'s front, handed out by the last call
    std::vector<float> buffer_;
};

// ---- 5. Loudness gain and limiter ----

// The integrated loudness of a mono signal, as EBU R128 measures it (ITU-R
// BS.1770: K-weighting, 400 ms blocks every 100 ms, gated at -70 LUFS and
// 10 LU below the blocks' mean), as libebur128 does, in a fifth of its time:
// the finish measures every sample of a recording at its own rate. The
// blocks' energies are kept by loudness, 0.02 LU apart, so memory stays the
// same whatever the length.
class LoudnessMeter {
public:
    explicit LoudnessMeter(double rate);
    void Add(std::span<const float> samples);
    // In LUFS; not finite when no block passes the gates (silence, or less
    // than 0.4 s).
    [[nodiscard]] double Loudness() const;

private:
    friend void HighPassAndWeigh(HighPass& highPass, LoudnessMeter& meter, std::span<float> samples);
    static constexpr double kLowestLufs = -70.0;
    static constexpr int kBinsPerLu = 50;
    static constexpr int kBins = 80 * kBinsPerLu;  // up to +10 LUFS
    struct Stage {
        double B0, B1, B2, A1, A2;
        double Z1 = 0, Z2 = 0;
    };
    // Sums the K-weighted samples by sub-block.
    void AddWeighted(std::span<const float> weighted);
    void EndSubBlock();
    Stage shelf_{}, highPass_{};
    std::size_t subBlock_;
    std::size_t inSubBlock_ = 0;
    double energy_ = 0;
    std::array<double, 3> previous_{};  // the three sub-blocks before this one
    std::size_t subBlocks_ = 0;
    std::vector<double> energyByLoudness_;
    std::vector<std::uint64_t> blocksByLoudness_;
    std::vector<float> weighted_;
};

// The high-pass on `samples`, in place, and the filtered samples into the
// meter, in one sweep: each of the five sections waits on its own last
// result, so side by side they take little more than the high-pass alone.
// The same figures as highPass.Process(samples) and then meter.Add(samples).
void HighPassAndWeigh(HighPass& highPass, LoudnessMeter& meter, std::span<float> samples);

// What the limiter will take off the loudness, foreseen in the measuring
// pass: the limiter lowers the loud stretches, so a gain that only made up
// the loudness would leave the prompt short of it (by 0.7 LU on a synthetic
// voice). In stretches of 5 ms (the limiter's look-ahead), the energy is
// summed by the stretch's peak, 0.25 dB apart; at a gain, each stretch whose
// peak would pass the ceiling is taken as lowered to it throughout. That
// brings voices to within 0.3 LU of the target. Memory: the table.
class LimiterLoss {
public:
    explicit LimiterLoss(double rate, double stretchSeconds = 0.005);
    void Add(std::span<const float> samples);
    // In dB (0 or more), at `gain` (linear) against `ceiling` (linear).
    [[nodiscard]] double LossDb(double gain, double ceiling) const;

private:
    static constexpr int kLowestDb = -140;
    static constexpr int kBinsPerDb = 4;
    static constexpr int kBins = 200 * kBinsPerDb;
    void EndStretch();
    std::size_t stretch_;
    std::size_t inStretch_ = 0;
    double energy_ = 0;
    float peak_ = 0;
    std::array<double, kBins> energyByPeak_{};
};

// The gain that brings `loudness` (LUFS) to `target` once the limiter at
// `ceiling` has taken off what `loss` foresees, at most kMaxGain; 1 for a
// loudness that cannot be measured. The limiter, not this gain, keeps the
// peaks down.
Gain FinishGain(double target, double loudness, const LimiterLoss& loss, double ceiling);

// A look-ahead peak limiter: no sample leaves it beyond `ceiling` (linear).
// The gain each sample needs is known `lookahead` samples before the sample
// comes out: the least of them over that window, averaged over the window
// again, comes down smoothly and is below what every sample needs when it is
// applied; it then returns to 1 with a release of `release` samples. The
// signal comes out `lookahead` - 1 samples late; Drain hands out the rest.
class Limiter {
public:
    Limiter(double gain, float ceiling, std::size_t lookahead, double release);

    // Hands the samples that are complete to `sink` (a callable taking
    // std::span<float> and returning false to stop); false when it stopped.
    template <typename Sink>
    bool Process(std::span<const float> samples, Sink&& sink) {
        while (!samples.empty()) {
            // Each sample taken in puts out at most one.
            const std::size_t take = std::min(samples.size(), kOutBlock - outCount_);
            Steps(samples.first(take));
            samples = samples.subspan(take);
            if (outCount_ == kOutBlock && !Flush(sink)) return false;
        }
        return Flush(sink);
    }
    template <typename Sink>
    bool Drain(Sink&& sink) {
        static constexpr std::array<float, 256> kZeros{};
        for (std::size_t left = delay_; left > 0;) {
            const std::size_t take = std::min({left, kZeros.size(), kOutBlock - outCount_});
            Steps(std::span<const float>(kZeros.data(), take));
            left -= take;
            if (outCount_ == kOutBlock && !Flush(sink)) return false;
        }
        return Flush(sink);
    }

    // The deepest reduction, in dB (0 or below), and how many samples it
    // lowered.
    [[nodiscard]] double DeepestDb() const;
    [[nodiscard]] std::uint64_t Reduced() const noexcept { return reduced_; }

private:
    static constexpr std::size_t kOutBlock = 4096;
    // Takes the samples in and, once the delay is full, puts out the ones
    // that leave; room for them is there.
    void Steps(std::span<const float> samples);
    template <typename Sink>
    bool Flush(Sink&& sink) {
        if (outCount_ == 0) return true;
        const bool more = sink(std::span<float>(out_.data(), outCount_));
        outCount_ = 0;
        return more;
    }

    double gain_;
    float ceiling_;
    std::size_t delay_;  // lookahead - 1
    double kept_;        // of the reduction per sample, by the release
    // The samples waiting to leave, in a ring of `lookahead`. The window's
    // least need from whole blocks of `lookahead` samples (van Herk and
    // Gil-Werman): the least need of this block up to this sample, and of the
    // last block from each place to its end; the window is the end of the
    // last block and the start of this one. Three comparisons a sample and no
    // branch to mispredict, where a queue of rising needs pops a varying
    // number of them.
    std::vector<float> delayed_;
    std::vector<double> need_;     // this block's
    std::vector<double> fromEnd_;  // the last block's, one more for the empty end
    double soFar_ = 1;
    std::vector<double> held_;  // the released gains of the window, for the average
    double heldSum_ = 0;
    std::size_t slot_ = 0;  // this sample's place in the rings; the next one leaves
    double depth_ = 0;  // 1 - the released gain
    std::uint64_t taken_ = 0;  // samples taken in, the drain's zeros included
    double deepest_ = 1;
    std::uint64_t reduced_ = 0;
    std::vector<float> out_;
    std::size_t outCount_ = 0;
};

}  // namespace vorn::resample
