#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "Commands.h"
#include "ProgressScale.h"

namespace vorn {

namespace {

// Only the start of the file is examined: the structure is read from its first
// 1024 bytes and the tags are searched below offset 512, whatever chunks the
// file really holds.
constexpr std::size_t kHeaderBufferSize = 1024;
constexpr std::size_t kTagSearchEnd = 512;
constexpr std::size_t kFmtSearchStart = 8;   // after the RIFF tag and size
constexpr std::size_t kDataSearchStart = 0;  // from the very start, on purpose
constexpr std::uint32_t kRequiredSampleRate = 16000;
// Lengths from here on are not taken at their word: the all-ones "unknown"
// marker and its like would overrun everything they touch.
constexpr std::uint32_t kUntrustedDataLength = std::uint32_t{1} << 31;

constexpr std::string_view kFileOpenError = "File open error";
constexpr std::string_view kTooShort = "File too short. Are you sure that this is a WAV file?";
constexpr std::string_view kNoRiff = "RIFF header field not found. Are you sure that this is a WAV file?";
constexpr std::string_view kNoFmt = "fmt header field not found. Unsupported WAV file format?";
constexpr std::string_view kBadSampleRate = "Sample rate must be equal 16000Hz for proper conversion.";
constexpr std::string_view kBadBits =
    "Only 8 bit unsigned, 16 bit unsigned and 32 bit float sample formats are supported.";
constexpr std::string_view kAlreadyConverted = "It looks like the file is already 16kHz/8bit/1channel format.";
constexpr std::string_view kStereo = "Input WAV file is stereo, we will use only one channel to generate output file.";
constexpr std::string_view kTooManyChannels =
    "Input WAV file uses more than 2 channels. Only mono and stereo WAV files are supported.";
constexpr std::string_view kNoChannels =
    "Input WAV file has no channels. Only mono and stereo WAV files are supported.";
constexpr std::string_view kNoData = "data header field not found. Unsupported WAV file format?";

using HeaderBytes = std::array<std::byte, kHeaderBufferSize>;

std::optional<std::size_t> FindTag(const HeaderBytes& buffer, std::string_view tag, std::size_t from) {
    for (std::size_t offset = from; offset < kTagSearchEnd; ++offset) {
        if (std::memcmp(buffer.data() + offset, tag.data(), tag.size()) == 0) return offset;
    }
    return std::nullopt;
}

std::uint32_t ReadU32(const HeaderBytes& buffer, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

std::string Line(std::string_view label, std::uint64_t value) {
    return std::string(label) + std::to_string(value);
}

class Inspection {
public:
    Inspection(ConverterState& state, ConverterHost& host) : state_(state), host_(host) {}

    void Run(const std::filesystem::path& name) {
        state_.InputFile = Stream::OpenForReading(name);
        if (!state_.InputFile) return Reject(kFileOpenError, KeepStream);

        // 64-bit: a file of 4 GiB or more is not short.
        const std::uint64_t fileSize = state_.InputFile.Size();
        if (fileSize < kHeaderBufferSize) return Reject(kTooShort);

        HeaderBytes HeaderBuffer{};  // zeroed: a short read leaves no stale bytes
        state_.InputFile.SeekTo(0);
        state_.InputFile.Read(HeaderBuffer.data(), HeaderBuffer.size());

        if (std::memcmp(HeaderBuffer.data(), "RIFF", 4) != 0) return Reject(kNoRiff);
        const auto fmtOffset = FindTag(HeaderBuffer, "fmt ", kFmtSearchStart);
        if (!fmtOffset) return Reject(kNoFmt);

        FmtChunk format;
        std::memcpy(&format, HeaderBuffer.data() + *fmtOffset, sizeof format);
        host_.ClearLog();
        host_.AddLogLine(Line("Chunk size: ", format.ChunkSize));
        host_.AddLogLine(Line("Compression code: ", format.CompressionCode));
        host_.AddLogLine(Line("Number of channels: ", format.Channels));
        host_.AddLogLine(Line("Sample rate: ", format.SampleRate));
        host_.AddLogLine(Line("Block align: ", format.BlockAlign));
        host_.AddLogLine(Line("Bits per sample: ", format.BitsPerSample));

        if (format.SampleRate != kRequiredSampleRate) return Reject(kBadSampleRate);
        const std::uint16_t bits = format.BitsPerSample;
        if (bits != 8 && bits != 16 && bits != 32) return Reject(kBadBits);
        if (bits == 8 && format.Channels == 1) return Reject(kAlreadyConverted);
        if (format.Channels == 2) {
            state_.InputReady = false;
            host_.ShowNotice(kStereo, kInputInfoCaption);
        } else if (format.Channels > 2) {
            return Reject(kTooManyChannels);
        } else if (format.Channels == 0) {
            return Reject(kNoChannels);
        }

        const auto dataOffset = FindTag(HeaderBuffer, "data", kDataSearchStart);
        if (!dataOffset) return Reject(kNoData);
        state_.InputReady = true;
        state_.DataStart = static_cast<std::uint32_t>(*dataOffset + sizeof(DataHeader));
        state_.DataLength = ReadU32(HeaderBuffer, *dataOffset + 4);
        if (state_.DataLength >= kUntrustedDataLength) {
            // Use what the file really holds after the data tag instead.
            const std::uint64_t held = fileSize > state_.DataStart ? fileSize - state_.DataStart : 0;
            state_.DataLength =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(held, std::numeric_limits<std::uint32_t>::max()));
        }
        host_.AddLogLine("Data field found.");
        host_.AddLogLine(Line("Data start: ", state_.DataStart));
        host_.AddLogLine(Line("Data len: ", state_.DataLength));

        PrepareOutputHeader(state_, std::span<const std::byte, sizeof(FmtChunk)>(HeaderBuffer.data() + *fmtOffset, sizeof(FmtChunk)),
                            state_.DataLength);

        const ProgressScale scale(state_.DataStart, state_.DataLength);
        host_.SetProgressMin(0);
        host_.SetProgressPosition(0);
        host_.SetProgressMax(scale(state_.DataLength));

        host_.AddLogLine("Input file opened successfully.");
    }

private:
    enum StreamAction { CloseStream, KeepStream };

    void Reject(std::string_view text, StreamAction action = CloseStream) {
        state_.InputReady = false;
        host_.ShowNotice(text, kInputErrorCaption);
        if (action == CloseStream) state_.InputFile.Close();
    }

    ConverterState& state_;
    ConverterHost& host_;
};

}  // namespace

void SelectInput(ConverterState& state, ConverterHost& host) {
    const auto name = host.AskInputFileName();
    if (!name) return;  // cancelled: nothing changes
    // A stream from an earlier selection is released before the new one opens.
    state.InputFile.Close();
    Inspection(state, host).Run(*name);
}

}  // namespace vorn
