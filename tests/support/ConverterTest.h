// A test fixture that drives the three commands as the menu would.
#pragma once

#include <gtest/gtest.h>

#include "Commands.h"
#include "support/ScriptedHost.h"
#include "support/WavFixture.h"

namespace vorn::test {

class ConverterTest : public ::testing::Test {
protected:
    // Writes `bytes` as the input file and runs "Select input WAV file" on it.
    void Inspect(const Bytes& bytes, std::string_view name = "input.wav") {
        InspectPath(dir.Write(name, bytes));
    }
    void InspectPath(const std::filesystem::path& path) {
        host.InputAnswers.push_back(path);
        SelectInput(state, host);
    }
    void SelectOutputTo(const std::filesystem::path& path) {
        host.OutputAnswers.push_back(path);
        SelectOutput(state, host);
    }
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

inline Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace vorn::test
