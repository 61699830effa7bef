#include "Inspection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "Commands.h"
#include "ProgressScale.h"
#include "SampleMapping.h"

namespace vorn {

namespace {

constexpr std::size_t kTagSearchEnd = 512;
constexpr std::size_t kFmtSearchStart = 8;   // after the RIFF tag and size
constexpr std::size_t kDataSearchStart = 0;  // from the very start, on purpose
constexpr std::uint32_t kRequiredSampleRate = 16000;
// Writers that cannot tell the length leave this; it always means "what the
// file holds".
constexpr std::uint32_t kUnknownLength = std::numeric_limits<std::uint32_t>::max();
// The progress bar cannot take lengths from here on, and writers that lie
// about the length tend to write huge ones: these are checked against what the
// file holds.
constexpr std::uint32_t kCheckedLength = std::uint32_t{1} << 31;

using HeaderBytes = std::span<const std::byte, kHeaderBufferSize>;

std::optional<std::size_t> FindTag(HeaderBytes buffer, std::string_view tag, std::size_t from) {
    for (std::size_t offset = from; offset < kTagSearchEnd; ++offset) {
        if (std::memcmp(buffer.data() + offset, tag.data(), tag.size()) == 0) return offset;
    }
    return std::nullopt;
}

std::uint32_t ReadU32(HeaderBytes buffer, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
}

std::string Line(std::string_view label, std::uint64_t value) {
    return std::string(label) + std::to_string(value);
}

}  // namespace

HeaderFacts InspectHeader(std::span<const std::byte> header, std::uint64_t fileSize) {
    HeaderFacts facts;
    // 64-bit: a file of 4 GiB or more is not short.
    if (fileSize < kHeaderBufferSize) {
        facts.Rejection = notices::kTooShort;
        return facts;
    }
    // Parsed in place; only a header that arrived short is padded with zeros.
    std::array<std::byte, kHeaderBufferSize> padded{};
    if (header.size() < kHeaderBufferSize) std::copy(header.begin(), header.end(), padded.begin());
    const HeaderBytes buffer =
        header.size() < kHeaderBufferSize ? HeaderBytes(padded) : header.first<kHeaderBufferSize>();

    if (std::memcmp(buffer.data(), "RIFF", 4) != 0) {
        facts.Rejection = notices::kNoRiff;
        return facts;
    }
    facts.FmtOffset = FindTag(buffer, "fmt ", kFmtSearchStart);
    if (!facts.FmtOffset) {
        facts.Rejection = notices::kNoFmt;
        return facts;
    }
    std::memcpy(&facts.Format, buffer.data() + *facts.FmtOffset, sizeof facts.Format);
    const FmtChunk& format = facts.Format;

    if (format.SampleRate != kRequiredSampleRate) {
        facts.Rejection = notices::kBadSampleRate;
        return facts;
    }
    if ((facts.Rejection = FormatRefusal(format.BitsPerSample, format.Channels))) return facts;
    facts.Stereo = format.Channels == 2;

    const auto dataOffset = FindTag(buffer, "data", kDataSearchStart);
    if (!dataOffset) {
        facts.Rejection = notices::kNoData;
        return facts;
    }
    facts.DataStart = static_cast<std::uint32_t>(*dataOffset + sizeof(DataHeader));
    const std::uint32_t declared = ReadU32(buffer, *dataOffset + 4);
    const std::uint64_t held = fileSize > facts.DataStart ? fileSize - facts.DataStart : 0;
    facts.DataLength = declared;
    if (declared >= kCheckedLength) {
        // A real length from 2^31 on stands when the file holds it (a 3 GiB
        // recording followed by a LIST chunk); otherwise, and always for the
        // unknown marker, what the file holds, as far as a header can say.
        facts.DataLength = static_cast<std::uint32_t>(std::min<std::uint64_t>(declared, held));
        if (declared == kUnknownLength && held > kUnknownLength) {
            const std::uint32_t frame = BlockFormatFor(format.BitsPerSample, format.Channels)->FrameSize;
            facts.DroppedSamples = held / frame - facts.DataLength / frame;
        }
    }
    return facts;
}

Outcome InspectInput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host) {
    // A stream from an earlier selection is released before the new one opens.
    state.InputFile.Close();
    InputStream input = InputStream::OpenForReading(path);
    if (!input) {
        state.InputReady = false;
        host.ShowNotice(notices::kInputOpenError);
        return {.Error = notices::kInputOpenError, .SystemError = InputStream::LastOpenError()};
    }
    return InspectInput(state, std::move(input), host);
}

Outcome InspectInput(ConverterState& state, InputStream input, ConverterHost& host) {
    Outcome outcome;
    const auto reject = [&](const Notice& notice) {
        state.InputReady = false;
        host.ShowNotice(notice);
        state.InputFile.Close();
        outcome.Error = notice;
        return outcome;
    };

    state.InputFile = std::move(input);
    const std::uint64_t fileSize = state.InputFile.Size();
    // The header is parsed where the stream holds it; a file too short for
    // it is refused without being read.
    std::span<const std::byte> HeaderBuffer;
    if (fileSize >= kHeaderBufferSize) {
        HeaderBuffer = state.InputFile.ReadSpan(0, kHeaderBufferSize);
        if (state.InputFile.HasError()) {
            outcome.SystemError = state.InputFile.LastError();
            return reject(notices::kInputReadError);
        }
    }
    const HeaderFacts facts = InspectHeader(HeaderBuffer, fileSize);

    if (facts.FmtOffset) {
        const FmtChunk& format = facts.Format;
        host.ClearLog();
        host.AddLogLine(Line("Chunk size: ", format.ChunkSize));
        host.AddLogLine(Line("Compression code: ", format.CompressionCode));
        host.AddLogLine(Line("Number of channels: ", format.Channels));
        host.AddLogLine(Line("Sample rate: ", format.SampleRate));
        host.AddLogLine(Line("Block align: ", format.BlockAlign));
        host.AddLogLine(Line("Bits per sample: ", format.BitsPerSample));
    }
    if (facts.Stereo) {
        state.InputReady = false;
        host.ShowNotice(notices::kStereo);
    }
    if (facts.Rejection) return reject(*facts.Rejection);

    state.InputReady = true;
    state.DataStart = facts.DataStart;
    state.DataLength = facts.DataLength;
    host.AddLogLine("Data field found.");
    host.AddLogLine(Line("Data start: ", state.DataStart));
    host.AddLogLine(Line("Data len: ", state.DataLength));

    PrepareOutputHeader(state, std::as_bytes(std::span<const FmtChunk, 1>(&facts.Format, 1)), state.DataLength);

    const ProgressScale scale(state.DataStart, state.DataLength);
    host.SetProgressMin(0);
    host.SetProgressPosition(0);
    host.SetProgressMax(scale(state.DataLength));

    host.AddLogLine(loglines::kInputOpened);
    outcome.DroppedSamples = facts.DroppedSamples;
    return outcome;
}

}  // namespace vorn
