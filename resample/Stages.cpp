#include "Stages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "SampleMapping.h"

namespace vorn::resample {

namespace {

constexpr double kLoudnessPeakCeilingDbfs = -1.0;
constexpr float kMinus3Db = 0.70710678f;

double FromDb(double db) { return std::pow(10.0, db / 20.0); }

struct Sides {
    float Left;
    float Right;
};

// Each position's share of the BS.775 stereo downmix's two sides; nothing for
// a position it does not place.
std::optional<Sides> DownmixSides(Speaker speaker) {
    switch (speaker) {
        case Speaker::Left: return Sides{1, 0};
        case Speaker::Right: return Sides{0, 1};
        case Speaker::Centre: return Sides{kMinus3Db, kMinus3Db};
        case Speaker::Lfe: return Sides{0, 0};
        case Speaker::SurroundLeft: return Sides{kMinus3Db, 0};
        case Speaker::SurroundRight: return Sides{0, kMinus3Db};
        case Speaker::SurroundCentre: return Sides{kMinus3Db, kMinus3Db};
        case Speaker::Mono:
        case Speaker::Unknown: break;
    }
    return std::nullopt;
}

std::optional<std::vector<float>> DownmixWeights(std::span<const Speaker> layout, std::size_t channels) {
    if (channels < 2 || layout.size() != channels) return std::nullopt;
    std::vector<float> weights;
    float sum = 0;
    for (const Speaker speaker : layout) {
        const auto sides = DownmixSides(speaker);
        if (!sides) return std::nullopt;
        weights.push_back((sides->Left + sides->Right) / 2);
        sum += weights.back();
    }
    if (sum <= 0) return std::nullopt;  // nothing but LFE: better the mean than silence
    return weights;
}

}  // namespace

std::vector<float> MixWeights(std::span<const Speaker> layout, std::size_t channels) {
    if (auto weights = DownmixWeights(layout, channels)) return *weights;
    return std::vector<float>(channels, 1.0f / static_cast<float>(std::max<std::size_t>(channels, 1)));
}

bool IsStandardDownmix(std::span<const Speaker> layout, std::size_t channels) {
    const auto weights = DownmixWeights(layout, channels);
    return weights && std::adjacent_find(weights->begin(), weights->end(), std::not_equal_to<>()) != weights->end();
}

void Mix(std::span<const float> frames, std::span<const float> weights, std::span<float> mono) {
    const std::size_t channels = weights.size();
    const std::size_t count = frames.size() / channels;
    if (channels == 1) {
        std::copy_n(frames.begin(), count, mono.begin());
        return;
    }
    if (channels == 2) {
        const float left = weights[0];
        const float right = weights[1];
        for (std::size_t f = 0; f < count; ++f) mono[f] = left * frames[2 * f] + right * frames[2 * f + 1];
        return;
    }
    for (std::size_t f = 0; f < count; ++f) {
        float sum = 0;
        for (std::size_t c = 0; c < channels; ++c) sum += weights[c] * frames[f * channels + c];
        mono[f] = sum;
    }
}

void CancellationMeter::Add(std::span<const float> frames, std::span<const float> mono) {
    // Summed in float within a block (blocks are a few thousand frames), in
    // double across them.
    const std::size_t channels = weights_.size();
    float mix = 0;
    float inStep = 0;
    const auto add = [&](std::size_t f, float sum) {
        inStep += sum * sum;
        mix += mono[f] * mono[f];
    };
    if (channels == 2) {
        const float left = std::fabs(weights_[0]);
        const float right = std::fabs(weights_[1]);
        for (std::size_t f = 0; f < mono.size(); ++f) add(f, left * std::fabs(frames[2 * f]) + right * std::fabs(frames[2 * f + 1]));
    } else {
        for (std::size_t f = 0; f < mono.size(); ++f) {
            float sum = 0;
            for (std::size_t c = 0; c < channels; ++c) sum += std::fabs(weights_[c] * frames[f * channels + c]);
            add(f, sum);
        }
    }
    mixEnergy_ += mix;
    inStepEnergy_ += inStep;
}

std::optional<double> CancellationMeter::LossDb() const {
    if (inStepEnergy_ <= 0) return std::nullopt;
    return 10 * std::log10(mixEnergy_ / inStepEnergy_);
}

Gain GainFor(const Options& options, double peak, double loudness) {
    Gain gain;
    if (peak <= 0) return gain;  // silence stays silence
    if (options.Leveling == Level::Peak) {
        gain.Factor = FromDb(options.PeakDbfs) / peak;
    } else if (options.Leveling == Level::Loudness && std::isfinite(loudness)) {
        gain.Factor = FromDb(options.LoudnessLufs - loudness);
        const double ceiling = FromDb(kLoudnessPeakCeilingDbfs);
        if (peak * gain.Factor > ceiling) {
            gain.Factor = ceiling / peak;
            gain.PeakLimited = true;
        }
    }
    // Also catches the infinity of a peak too small to divide by.
    if (!(gain.Factor <= kMaxGain)) {
        gain.Factor = kMaxGain;
        gain.MaxLimited = true;
    }
    return gain;
}

float TpdfDither::Next() noexcept {
    // splitmix64: two independent 24-bit uniforms from each step.
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    constexpr float kUnit = 1.0f / 16777216.0f;  // 2^-24
    const float a = static_cast<float>(z >> 40) * kUnit;
    const float b = static_cast<float>((z >> 16) & 0xFFFFFF) * kUnit;
    // The difference of two uniforms is triangular over one step either side.
    return a - b;
}

Mapping MappingFor(const InputFacts& input, const Options& options) {
    const bool strictTakesIt = input.Wav && input.Rate == static_cast<int>(kOutputRate) &&
                               (input.Channels == 1 || (input.Channels == 2 && options.Channel == 1u));
    if (!strictTakesIt || options.Leveling != Level::AsIs || options.Dither || options.Finish) return Mapping::Rounded;
    switch (input.Samples) {
        case Encoding::Int16: return Mapping::StrictInt16;
        case Encoding::Float: return Mapping::StrictFloat;
        case Encoding::Other: break;
    }
    return Mapping::Rounded;
}

std::optional<std::size_t> Quantiser::Map(std::span<const float> in, std::span<std::uint8_t> out) {
    switch (mapping_) {
        case Mapping::Rounded: {
            // Locals, not members, in the loop: the byte stores may alias
            // anything, and would make the compiler reload every member.
            const float gain = gain_;
            const bool dither = dither_;
            float peak = peak_;
            std::uint64_t clipped = 0;
            for (std::size_t i = 0; i < in.size(); ++i) {
                const float value = in[i] * gain;
                if (!std::isfinite(value)) return std::nullopt;
                peak = std::max(peak, std::fabs(value));
                const float level = value * 128.0f + (dither ? noise_.Next() : 0.0f);
                // Rounded half away from zero, the same either side of the
                // centre; clipped, never wrapped: a wrapped sample is a loud click.
                int step = 0;
                if (level >= 127.5f) {
                    step = 127;
                    ++clipped;
                } else if (level <= -128.5f) {
                    step = -128;
                    ++clipped;
                } else {
                    step = static_cast<int>(level + (level < 0 ? -0.5f : 0.5f));
                }
                out[i] = static_cast<std::uint8_t>(step + 128);
            }
            peak_ = peak;
            clipped_ += clipped;
            return in.size();
        }
        case Mapping::StrictFloat: {
            scratch_.resize(in.size());
            for (std::size_t i = 0; i < in.size(); ++i) {
                float value = in[i] * gain_;
                if (!std::isfinite(value)) return std::nullopt;
                peak_ = std::max(peak_, std::fabs(value));
                if (value > 1.0f || value < -1.0f) {
                    value = std::clamp(value, -1.0f, 1.0f);
                    ++clipped_;
                }
                scratch_[i] = value;
            }
            const BlockFormat floats{SampleFormat::Float32, sizeof(float)};
            const auto bytes = std::as_bytes(std::span<const float>(scratch_));
            const auto mapped =
                ConvertBlock(floats, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
            if (!mapped || *mapped != in.size()) return std::nullopt;
            return in.size();
        }
        case Mapping::StrictInt16:
            for (std::size_t i = 0; i < in.size(); ++i) {
                const float value = in[i] * gain_;
                if (!std::isfinite(value)) return std::nullopt;
                peak_ = std::max(peak_, std::fabs(value));
                // 16-bit samples reach here as x / 32768, exactly.
                float level = value * 32768.0f;
                if (level > 32767.0f || level < -32768.0f) {
                    level = std::clamp(level, -32768.0f, 32767.0f);
                    ++clipped_;
                }
                out[i] = MapInt16Sample(static_cast<std::int16_t>(level));
            }
            return in.size();
    }
    return std::nullopt;
}

namespace {

// The 44-byte header of a 16 kHz 8-bit mono file holding `samples` samples.
void PrepareHeader(ConverterState& state, std::uint32_t samples) {
    // The header of a float mono input of no samples is the output header of
    // an empty file; the sizes then grow by one byte per sample.
    const FmtChunk floatMono{{'f', 'm', 't', ' '}, 16, 3, 1, kOutputRate, kOutputRate * 4, 4, 32};
    PrepareOutputHeader(state, std::as_bytes(std::span<const FmtChunk, 1>(&floatMono, 1)), 0);
    state.OutputDataHeader.DataSize += samples;
    state.OutputRiffHeader.RiffSize += samples;
}

}  // namespace

WavWriter::Result WavWriter::Begin() {
    // Refused before a byte is written, rather than after the whole sound
    // has gone out behind a header that says it holds nothing. The stream
    // skips a seek to where it stands, so it goes there and back; a regular
    // file takes a seek past its end.
    if (!state_.OutputFile.SeekTo(1) || !state_.OutputFile.SeekTo(0)) return Result::NotSeekable;
    PrepareHeader(state_, 0);
    return WriteOutputHeader(state_) ? Result::Written : Result::WriteFailed;
}

WavWriter::Result WavWriter::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > maxSamples_ - samples_) return Result::TooLong;
    if (!state_.OutputFile.Write(bytes.data(), bytes.size())) return Result::WriteFailed;
    samples_ += bytes.size();
    return Result::Written;
}

WavWriter::Result WavWriter::Finish() {
    PrepareHeader(state_, static_cast<std::uint32_t>(samples_));
    if (!state_.OutputFile.SeekTo(0) || !WriteOutputHeader(state_)) return Result::WriteFailed;
    return state_.OutputFile.Close() ? Result::Written : Result::WriteFailed;
}

}  // namespace vorn::resample
