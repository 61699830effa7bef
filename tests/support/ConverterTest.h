// A test fixture that drives the three commands as the menu would.
#pragma once

#include <gtest/gtest.h>

#include "Commands.h"
#include "support/ScriptedHost.h"
#include "support/WavFixture.h"

namespace vorn::test {

class ConverterTest : public ::testing::Test {
protected:
    // Writes `bytes` as the input file and inspects it, as "Select input WAV
    // file" does once the file is chosen.
    Outcome Inspect(const Bytes& bytes, std::string_view name = "input.wav") {
        return InspectPath(dir.Write(name, bytes));
    }
    Outcome InspectPath(const std::filesystem::path& path) { return InspectInput(state, path, host); }
    Outcome SelectOutputTo(const std::filesystem::path& path) { return OpenOutput(state, path, host); }
    // Inspects `bytes`, selects output.wav and converts; returns the output.
    Bytes ConvertBytes(const Bytes& bytes) {
        Inspect(bytes);
        SelectOutputTo(OutputPath());
        Convert(state, host);
        return ReadFile(OutputPath());
    }
    [[nodiscard]] std::filesystem::path OutputPath() const { return dir / "output.wav"; }

    TempDir dir;
    ScriptedHost host;
    ConverterState state{};
};

// The 44-byte header the output must start with, for `dataSize` samples.
inline Bytes ExpectedHeader(std::uint32_t dataSize) {
    Bytes header{'R', 'I', 'F', 'F'};
    AppendU32(header, dataSize + 36);
    header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    AppendU32(header, 16);
    AppendU16(header, 1);      // integer PCM
    AppendU16(header, 1);      // mono
    AppendU32(header, 16000);  // sample rate
    AppendU32(header, 16000);  // byte rate
    AppendU16(header, 1);      // block align
    AppendU16(header, 8);      // bits per sample
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    AppendU32(header, dataSize);
    return header;
}

// What every ended run leaves: both selections spent, both files released.
inline void ExpectSpent(const ConverterState& state) {
    EXPECT_FALSE(state.InputReady);
    EXPECT_FALSE(state.OutputReady);
    EXPECT_FALSE(state.InputFile.IsOpen());
    EXPECT_FALSE(state.OutputFile.IsOpen());
}

// A ramp over the whole 16-bit range, so every block holds different bytes,
// and its mapping: every `step`-th sample, as the first channel of frames of
// `step` samples.
inline Bytes Ramp16(std::size_t count) {
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<std::int16_t>(i * 97 - 32768);
    return Int16Samples(samples);
}

inline Bytes MapRamp16(std::size_t count, std::size_t step = 1) {
    Bytes out;
    for (std::size_t i = 0; i < count; i += step) {
        out.push_back(static_cast<std::uint8_t>(static_cast<std::int16_t>(i * 97 - 32768) / 256 + 128));
    }
    return out;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace vorn::test
