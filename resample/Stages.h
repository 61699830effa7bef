// The resampling mode's steps that need no audio library, each on its own:
// the channel weights of the mix, the gain of the level options, the dither
// and the 8-bit quantiser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ConverterState.h"

namespace vorn::resample {

inline constexpr std::uint32_t kOutputRate = 16000;

enum class Level { AsIs, Peak, Loudness };

// The silence the finish keeps before the first and after the last sound.
inline constexpr double kDefaultPadSeconds = 0.05;

struct Options {
    std::optional<unsigned> Channel;  // 1-based; without it all channels are mixed (MixWeights)
    Level Leveling = Level::AsIs;
    double PeakDbfs = -1.0;   // Level::Peak: where the peak goes
    double LoudnessLufs = 0;  // Level::Loudness: the integrated loudness to reach
    bool Dither = false;
    // Trim, filter and level a raw recording for the air (Finish.h): by
    // loudness, to LoudnessLufs when Leveling asks for it and to
    // kFinishLoudnessLufs otherwise, keeping PadSeconds around the sound.
    bool Finish = false;
    double PadSeconds = kDefaultPadSeconds;
};

// ---- The chain ----

// How a stage took what it was given: the pass goes on, or it stops, and why.
enum class StageStatus {
    Flowing,
    NotANumber,       // a sample not finite once scaled
    TooLong,          // beyond what a WAV header can describe
    WriteFailed,      // the output took no more
    ResamplerFailed,  // libsoxr stopped; the resampler holds its reason
};

// One stage of a pass over the mono signal: the resampler, then a tail that
// measures (the level options' first pass) or quantises and writes (the
// pass that makes the output). Flow takes a block as it comes and hands on
// what it makes of it; Drain, once the input has ended, hands on whatever
// the stage still holds. A status other than Flowing ends the pass.
class Stage {
public:
    virtual StageStatus Flow(std::span<float> samples) = 0;
    virtual StageStatus Drain() = 0;

protected:
    Stage() = default;
    Stage(const Stage&) = default;
    Stage& operator=(const Stage&) = default;
    ~Stage() = default;
};

// ---- Mix ----

// Where a channel sits, as far as the mix cares.
enum class Speaker {
    Mono,
    Left,
    Right,
    Centre,
    Lfe,
    SurroundLeft,   // rear or side
    SurroundRight,
    SurroundCentre,
    Unknown,
};

// The weight of each channel in the mono mix. One channel: itself. Every
// position known: the mean of the two sides of the ITU-R BS.775 stereo
// downmix (Lo = L + 0.7071 C + 0.7071 Ls, Ro likewise), so left and right
// weigh 0.5, the centre 0.7071, each surround 0.3536 and the LFE nothing.
// Otherwise (no layout, or a position the downmix does not place) the mean of
// all channels; plain stereo gets 0.5 and 0.5 either way.
std::vector<float> MixWeights(std::span<const Speaker> layout, std::size_t channels);

// How the weights were chosen, for the log.
bool IsStandardDownmix(std::span<const Speaker> layout, std::size_t channels);

// Mixes interleaved frames of weights.size() channels into `mono`.
void Mix(std::span<const float> frames, std::span<const float> weights, std::span<float> mono);

// What the mix lost to channels that cancel: the mix's energy against the
// energy it would have if every channel added in step. 1 when nothing
// cancels (or all is silent), 0 when everything does.
class CancellationMeter {
public:
    explicit CancellationMeter(std::span<const float> weights) : weights_(weights.begin(), weights.end()) {}
    void Add(std::span<const float> frames, std::span<const float> mono);
    // The mix's level against the channels', in dB (0 or below); nothing when
    // the channels are silent.
    [[nodiscard]] std::optional<double> LossDb() const;

private:
    std::vector<float> weights_;
    double mixEnergy_ = 0;
    double inStepEnergy_ = 0;
};

// A mix that loses more than this to cancelling channels is worth a word.
inline constexpr double kCancellationWarningDb = -10.0;

// ---- Level ----

// The most a level option lifts: 256 times (+48.16 dB), the ratio of a
// 16-bit step to an 8-bit one, so that no gain makes a 16-bit recording's
// own noise floor a whole step of the output. Beyond it a "signal" is noise,
// a denormal, or a mistake, and lifting it only makes hiss (or infinity).
inline constexpr double kMaxGain = 256.0;

// What the level options make of a signal with this peak (linear, 0 when
// silent) and integrated loudness (LUFS; not finite when unmeasurable).
struct Gain {
    double Factor = 1.0;
    bool PeakLimited = false;  // loudness gain lowered to keep the peak at -1 dBFS
    bool MaxLimited = false;   // lowered to kMaxGain
};
Gain GainFor(const Options& options, double peak, double loudness);

// ---- Quantiser ----

// Triangular dither of one output step either side, zero-mean, from a fixed
// seed: the same input gives the same bytes.
class TpdfDither {
public:
    // In output steps, in (-1, 1).
    float Next() noexcept;

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// Samples become bytes by rounding to the nearest step on a scale of 128
// steps per unit, clipped to 0..255: silence is 128, and 8-bit input keeps
// its bytes exactly. Every input goes this way, whatever its rate or sample
// format: the plain mode's truncation is half a step low, and its float
// scale of 127 is off by one step at full scale.
class Quantiser {
public:
    Quantiser(float gain, bool dither) : gain_(gain), dither_(dither) {}

    // Maps `in` to `out` (as many bytes as samples). Nothing when a sample is
    // not finite once scaled; `out` is then not to be used.
    std::optional<std::size_t> Map(std::span<const float> in, std::span<std::uint8_t> out);

    [[nodiscard]] std::uint64_t Clipped() const noexcept { return clipped_; }
    // The largest magnitude of a scaled sample so far, before dither and
    // clipping (1: full scale).
    [[nodiscard]] float Peak() const noexcept { return peak_; }

private:
    float gain_;
    bool dither_;
    TpdfDither noise_;
    std::uint64_t clipped_ = 0;
    float peak_ = 0;
};

class WavWriter;

// The writing pass's tail: each block quantised, then written.
class QuantiseAndWrite final : public Stage {
public:
    QuantiseAndWrite(Quantiser& quantiser, WavWriter& writer) : quantiser_(quantiser), writer_(writer) {}
    StageStatus Flow(std::span<float> samples) override;
    StageStatus Drain() override { return StageStatus::Flowing; }
    // The bytes of the block written last.
    [[nodiscard]] std::span<const std::uint8_t> Written() const noexcept { return bytes_; }

private:
    Quantiser& quantiser_;
    WavWriter& writer_;
    std::vector<std::uint8_t> bytes_;
};

// A result whose peak stays within two output steps of the centre (below
// -36.1 dBFS) is near silence and worth a word.
inline constexpr float kNearSilencePeak = 2.0f / 128.0f;

// ---- Declared length ----

// The sound data a WAV (RIFF) or AIFF file's header declares: where it
// starts and how many bytes it holds. libsndfile reports the frames a file
// holds, not those its header declares, so a file cut short would pass for
// a whole one.
struct DeclaredData {
    std::uint64_t Start = 0;
    std::uint64_t Bytes = 0;
};
// Copies up to into.size() bytes from `offset` on; returns how many arrived.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<std::byte> into)>;
// Nothing for another kind of file, or one whose data chunk is not found.
std::optional<DeclaredData> DeclaredDataOf(const ReadAt& read);

// The frames `data` declares, for a file of `fileSize` bytes and frames of
// `frameBytes`; nothing where the header says no length at all: the markers
// of writers that could not go back to fill it in (0, 0xFFFFFFFF, sox's
// 0x7FFFF000 and 0x7F000000 into a pipe), and, as the plain mode takes it, a
// length from 2 GiB on that the file does not hold.
std::optional<std::uint64_t> BelievedFrames(const DeclaredData& data, std::uint64_t fileSize, std::uint64_t frameBytes);

// ---- Ogg's own length ----

// The granule position of the last complete Ogg page in `tail` (the file's
// last bytes) that has one: where the stream's last packet ends, in samples
// (Vorbis) or 48 kHz samples (Opus). An Ogg stream that decodes to fewer
// samples lost some of them to damage.
std::optional<std::int64_t> LastGranule(std::span<const std::byte> tail);

// The samples an Opus stream's decoder drops at its start, from the
// OpusHead packet of its first page (`head`: the file's first bytes).
std::optional<std::uint16_t> OpusPreSkip(std::span<const std::byte> head);

// ---- WAV writer ----

// The output's data size and RIFF size are 32-bit; the RIFF size adds the
// 36 bytes of header after it.
inline constexpr std::uint64_t kMaxOutputSamples = 0xFFFFFFFFu - 36;

// The output file in state.OutputFile: the 44-byte header of a 16 kHz 8-bit
// mono file, the samples, and at the end the header again with the sizes,
// which are known only then. It counts the samples and never writes more
// than a WAV header can describe.
class WavWriter {
public:
    enum class Result { Written, TooLong, WriteFailed, NotSeekable };

    explicit WavWriter(ConverterState& state, std::uint64_t maxSamples = kMaxOutputSamples)
        : state_(state), maxSamples_(maxSamples) {}

    // NotSeekable for a pipe or FIFO: the header could not be completed.
    Result Begin();
    // Writes all of `bytes` or, when they would pass the limit, none.
    Result Write(std::span<const std::uint8_t> bytes);
    // Writes the header again with the sizes, and closes the file.
    Result Finish();

    [[nodiscard]] std::uint64_t Samples() const noexcept { return samples_; }

private:
    ConverterState& state_;
    std::uint64_t maxSamples_;
    std::uint64_t samples_ = 0;
};

}  // namespace vorn::resample
