// Generated test signals written by libsndfile, and what to read back from
// the 8-bit output.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "support/WavFixture.h"

namespace vorn::test {

// `seconds` of `channels` channels at `rate`, sample (t in seconds, channel
// from 0) in the given libsndfile format (e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_24).
// `layout`, when given, names each channel's position (SF_CHANNEL_MAP_*).
inline void WriteSignal(const std::filesystem::path& path, int rate, int channels, int format, double seconds,
                        const std::function<double(double, int)>& sample, std::vector<int> layout = {}) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.string().c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw std::runtime_error(sf_strerror(nullptr));
    // Values beyond full scale are written as they are into float files.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    if (!layout.empty() &&
        sf_command(file, SFC_SET_CHANNEL_MAP_INFO, layout.data(), static_cast<int>(layout.size() * sizeof(int))) != SF_TRUE) {
        throw std::runtime_error("channel layout not taken");
    }
    const auto frames = static_cast<std::size_t>(std::lround(seconds * rate));
    std::vector<double> data(frames * static_cast<std::size_t>(channels));
    for (std::size_t f = 0; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            data[f * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] =
                sample(static_cast<double>(f) / rate, c);
        }
    }
    sf_writef_double(file, data.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
}

inline std::function<double(double, int)> Sine(double frequency, double amplitude) {
    return [=](double t, int) { return amplitude * std::sin(2 * std::numbers::pi * frequency * t); };
}

// The samples after the 44-byte header.
inline std::vector<std::uint8_t> OutputSamples(const std::filesystem::path& path) {
    const Bytes bytes = ReadFile(path);
    return bytes.size() < 44 ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(bytes.begin() + 44, bytes.end());
}

// Rising crossings of the centre per second, away from the first and last
// tenth (where a resampler's edges are).
inline double Frequency(const std::vector<std::uint8_t>& samples) {
    const std::size_t from = samples.size() / 10;
    const std::size_t to = samples.size() - from;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) crossings += samples[i - 1] < 128 && samples[i] >= 128;
    return crossings * 16000.0 / static_cast<double>(to - from);
}

inline std::pair<int, int> Extremes(const std::vector<std::uint8_t>& samples) {
    const std::size_t from = samples.size() / 10;
    int low = 255, high = 0;
    for (std::size_t i = from; i < samples.size() - from; ++i) {
        low = std::min<int>(low, samples[i]);
        high = std::max<int>(high, samples[i]);
    }
    return {low, high};
}

// The byte the resampling mode's rounding gives a value: 128 steps per unit,
// rounded to nearest, clipped to 0..255.
inline int Mapped(double value) {
    return static_cast<int>(std::nearbyint(std::clamp(value * 128, -128.0, 127.0))) + 128;
}

}  // namespace vorn::test
