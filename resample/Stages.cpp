#include "Stages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>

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

std::optional<std::size_t> Quantiser::Map(std::span<const float> in, std::span<std::uint8_t> out) {
    // Locals, not members, in the loop: the byte stores may alias anything,
    // and would make the compiler reload every member.
    const float gain = gain_;
    const bool dither = dither_;
    float peak = peak_;
    std::uint64_t clipped = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float value = in[i] * gain;
        if (!std::isfinite(value)) return std::nullopt;
        peak = std::max(peak, std::fabs(value));
        const float level = value * 128.0f + (dither ? noise_.Next() : 0.0f);
        // Rounded half away from zero, the same either side of the centre;
        // clipped, never wrapped: a wrapped sample is a loud click.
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

StageStatus QuantiseAndWrite::Flow(std::span<float> samples) {
    bytes_.resize(samples.size());
    if (!quantiser_.Map(samples, bytes_)) return StageStatus::NotANumber;
    switch (writer_.Write(bytes_)) {
        case WavWriter::Result::Written: return StageStatus::Flowing;
        case WavWriter::Result::TooLong: return StageStatus::TooLong;
        case WavWriter::Result::WriteFailed:
        case WavWriter::Result::NotSeekable: break;
    }
    return StageStatus::WriteFailed;
}

namespace {

std::uint32_t LittleEndian32(const std::byte* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}
std::uint32_t BigEndian32(const std::byte* bytes) {
    return static_cast<std::uint32_t>(bytes[3]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
           static_cast<std::uint32_t>(bytes[1]) << 16 | static_cast<std::uint32_t>(bytes[0]) << 24;
}
bool Is(const std::byte* bytes, const char (&tag)[5]) { return std::memcmp(bytes, tag, 4) == 0; }

// Enough for every chunk a recorder or an editor puts before the sound; a
// file of more is not walked to its end.
constexpr int kMaxChunks = 1024;

}  // namespace

std::optional<DeclaredData> DeclaredDataOf(const ReadAt& read) {
    std::array<std::byte, 16> head{};
    if (read(0, std::span(head).first(12)) != 12) return std::nullopt;
    const bool riff = Is(head.data(), "RIFF") && Is(head.data() + 8, "WAVE");
    const bool aiff = Is(head.data(), "FORM") && (Is(head.data() + 8, "AIFF") || Is(head.data() + 8, "AIFC"));
    if (!riff && !aiff) return std::nullopt;
    std::uint64_t offset = 12;
    for (int chunk = 0; chunk < kMaxChunks; ++chunk) {
        if (read(offset, std::span(head).first(8)) != 8) return std::nullopt;
        const std::uint32_t size = riff ? LittleEndian32(head.data() + 4) : BigEndian32(head.data() + 4);
        if (riff && Is(head.data(), "data")) return DeclaredData{offset + 8, size};
        if (aiff && Is(head.data(), "SSND")) {
            // The sound follows an offset and a block size; the chunk's size counts both.
            if (read(offset + 8, std::span(head).first(4)) != 4) return std::nullopt;
            const std::uint32_t skip = BigEndian32(head.data());
            const std::uint64_t start = offset + 16 + skip;
            // A size too small for its own fields is no length (ffmpeg into a pipe writes 0).
            return DeclaredData{start, size >= 8u + skip ? size - 8u - skip : 0};
        }
        // Chunks are padded to an even length.
        offset += 8 + std::uint64_t{size} + (size & 1u);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> BelievedFrames(const DeclaredData& data, std::uint64_t fileSize, std::uint64_t frameBytes) {
    constexpr std::uint64_t kUnknown[] = {0, 0xFFFFFFFFu, 0x7FFFF000u, 0x7F000000u};
    if (frameBytes == 0 || std::find(std::begin(kUnknown), std::end(kUnknown), data.Bytes) != std::end(kUnknown)) {
        return std::nullopt;
    }
    const std::uint64_t held = fileSize > data.Start ? fileSize - data.Start : 0;
    if (data.Bytes >= std::uint64_t{1} << 31 && data.Bytes > held) return std::nullopt;
    return data.Bytes / frameBytes;
}

namespace {

constexpr std::size_t kOggHeader = 27;  // up to its segment table

std::uint64_t LittleEndian64(const std::byte* bytes) {
    return LittleEndian32(bytes) | std::uint64_t{LittleEndian32(bytes + 4)} << 32;
}

}  // namespace

std::optional<std::int64_t> LastGranule(std::span<const std::byte> tail) {
    // From the end back: the first page that ends within the bytes and
    // finishes a packet (granule -1: none ends there).
    for (std::size_t at = tail.size() >= kOggHeader ? tail.size() - kOggHeader + 1 : 0; at-- > 0;) {
        const std::byte* page = tail.data() + at;
        if (!Is(page, "OggS") || page[4] != std::byte{0}) continue;
        const auto segments = static_cast<std::size_t>(page[26]);
        if (at + kOggHeader + segments > tail.size()) continue;
        std::size_t body = 0;
        for (std::size_t i = 0; i < segments; ++i) body += static_cast<std::size_t>(page[kOggHeader + i]);
        if (at + kOggHeader + segments + body > tail.size()) continue;
        const auto granule = static_cast<std::int64_t>(LittleEndian64(page + 6));
        if (granule != -1) return granule;
    }
    return std::nullopt;
}

std::optional<std::uint16_t> OpusPreSkip(std::span<const std::byte> head) {
    // The first page holds OpusHead alone: "OpusHead", version, channels, pre-skip.
    if (head.size() < kOggHeader || !Is(head.data(), "OggS")) return std::nullopt;
    const std::size_t packet = kOggHeader + static_cast<std::size_t>(head[26]);
    if (head.size() < packet + 12 || std::memcmp(head.data() + packet, "OpusHead", 8) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<unsigned>(head[packet + 10]) |
                                      static_cast<unsigned>(head[packet + 11]) << 8);
}

namespace {

// The header images in the state, for `samples` samples.
void PrepareHeader(ConverterState& state, std::uint32_t samples) {
    const OutputHeader header = OutputHeaderFor(samples);
    state.OutputRiffHeader = header.Riff;
    state.OutputFormat = header.Format;
    state.OutputDataHeader = header.Data;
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
