// The readiness check calls ready only the exact layout this converter
// writes, with sizes that agree, and names the first thing that differs.
#include <gtest/gtest.h>

#include "Readiness.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

// One row of the table: an edit to a good prompt and the exact reason the check must then give.
struct Case {
    const char* What;
    // Works in place on a fresh 100-sample prompt, and may also replace it whole, as the
    // odd-length and empty rows do.
    std::function<void(Bytes&)> Change;
    std::string Reason;  // empty: ready
};

// A header and one byte per sample at 128, the silent midpoint of unsigned 8-bit sound. No pad
// byte is added, even for an odd count.
Bytes Prompt(std::uint32_t samples) { return Concat(ExpectedHeader(samples), Bytes(samples, 128)); }

// Overwrites four bytes, lowest first as RIFF stores numbers: 44100 (0xAC44) becomes 44 AC 00 00.
// Nothing checks the range, so at + 4 must not pass the end.
void PutU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ReadinessTest, OnlyTheExactPromptLayoutIsReady) {
    const Case cases[] = {
        {"a converted prompt", [](Bytes&) {}, ""},
        {"an odd length with its pad byte",
         [](Bytes& b) {
             b = Prompt(7);
             // Seven samples are declared and eight bytes follow the header, yet this is ready:
             // RIFF pads odd chunks to an even length. The 101 bytes held for 100 declared,
             // further down, are not excused this way.
             b.push_back(0);
         },
         ""},
        {"an empty prompt", [](Bytes& b) { b = Prompt(0); }, ""},
        {"a RIFX file", [](Bytes& b) { b[3] = 'X'; }, "not a WAV file"},
        {"no WAVE form", [](Bytes& b) { b[8] = 'A'; }, "not a WAV file"},
        {"a chunk before the format chunk", [](Bytes& b) { b[12] = 'J'; },
         "the format chunk does not follow the RIFF header at byte 12"},
        {"float samples", [](Bytes& b) { b[20] = 3; }, "not integer PCM, compression code 3"},
        {"44.1 kHz", [](Bytes& b) { PutU32(b, 24, 44100); }, "sample rate is not 16000 Hz but 44100"},
        {"16 bits", [](Bytes& b) { b[34] = 16; }, "not 8 bits per sample but 16"},
        {"stereo", [](Bytes& b) { b[22] = 2; }, "not 1 channel but 2"},
        {"an extended format chunk", [](Bytes& b) { PutU32(b, 16, 18); }, "format chunk size is not 16 but 18"},
        {"a wrong byte rate", [](Bytes& b) { PutU32(b, 28, 32000); }, "byte rate is not 16000 but 32000"},
        {"a wrong block align", [](Bytes& b) { b[32] = 2; }, "block align is not 1 but 2"},
        // Metadata before the data: the word "data" inside it does not count.
        {"a LIST chunk before the data",
         [](Bytes& b) {
             // A whole chunk of 16 bytes: name, size 8, then a payload that looks like an empty
             // data chunk. A search for the word would stop at byte 44, while the real chunk has
             // moved to 52.
             Bytes list{'L', 'I', 'S', 'T', 8, 0, 0, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
             // Byte 36 is where the format chunk ends: 12 + 8 + 16.
             b.insert(b.begin() + 36, list.begin(), list.end());
         },
         "the data chunk does not follow the format chunk at byte 36"},
        {"a truncated file", [](Bytes& b) { b.resize(b.size() - 10); },
         "data length does not match the file size: 100 bytes declared, 90 held"},
        {"bytes after the data", [](Bytes& b) { b.push_back(1); },
         "data length does not match the file size: 100 bytes declared, 101 held"},
        {"a RIFF size that disagrees", [](Bytes& b) { PutU32(b, 4, 1000); },
         "RIFF size is not the data size + 36 but 1000"},
        {"a header alone, cut short", [](Bytes& b) { b.resize(43); }, "shorter than a 44-byte WAV header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Bytes file = Prompt(100);
        c.Change(file);
        // The size is taken after the edit, so cut or lengthened files are measured as they now
        // stand.
        const Readiness readiness = CheckReadiness(std::as_bytes(std::span(file)), file.size());
        EXPECT_EQ(readiness.Ready, c.Reason.empty());
        EXPECT_EQ(readiness.Reason, c.Reason);
    }
}

// Seen through the file: what the converter wrote is ready.
TEST(ReadinessTest, WhatTheConverterWritesIsReady) {
    TempDir dir;
    // Three samples without a pad byte: an odd length must be ready in this form too.
    const auto file = dir.Write("prompt.wav", Prompt(3));
    EXPECT_EQ(ReadinessLine("prompt.wav", CheckReadinessOf(file)), "prompt.wav: ready");
    EXPECT_EQ(ReadinessLine("missing.wav", CheckReadinessOf(dir / "missing.wav")), "missing.wav: not ready: cannot be opened");
}

}  // namespace
}  // namespace vorn::test
