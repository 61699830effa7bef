#include "Containers.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "ResampleMessages.h"

namespace vorn::resample {

namespace {

std::uint64_t BigEndian(std::span<const std::byte> bytes) {
    std::uint64_t value = 0;
    for (const std::byte b : bytes) value = value << 8 | std::to_integer<std::uint64_t>(b);
    return value;
}

// One box of an MP4 file: its type and where its body starts and the box ends.
struct Box {
    std::string Type;
    std::uint64_t Body = 0;
    std::uint64_t End = 0;
};

// The box at `at`, which must end by `end`; nothing past the last one or
// for a box whose size does not fit (a damaged or cut-short file).
std::optional<Box> BoxAt(InputStream& stream, std::uint64_t at, std::uint64_t end) {
    if (at >= end || end - at < 8) return std::nullopt;
    const auto head = stream.ReadSpan(at, 16);
    if (head.size() < 8) return std::nullopt;
    std::uint64_t size = BigEndian(head.subspan(0, 4));
    std::uint64_t header = 8;
    if (size == 1) {
        if (head.size() < 16) return std::nullopt;
        size = BigEndian(head.subspan(8, 8));
        header = 16;
    } else if (size == 0) {
        size = end - at;  // the last box, to the end of the file
    }
    if (size < header || size > end - at) return std::nullopt;
    return Box{std::string(reinterpret_cast<const char*>(head.data()) + 4, 4), at + header, at + size};
}

// The first box of `type` among those from `from` up to `to`.
std::optional<Box> Find(InputStream& stream, std::uint64_t from, std::uint64_t to, std::string_view type) {
    for (auto box = BoxAt(stream, from, to); box; box = BoxAt(stream, box->End, to)) {
        if (box->Type == type) return box;
    }
    return std::nullopt;
}

// The codec of an MP4 audio track's first sample entry, for the entries
// FFmpeg decodes; nothing for any other.
std::optional<std::string_view> CodecOfEntry(std::string_view entry) {
    struct Entry {
        std::string_view Type;
        std::string_view Codec;
    };
    static constexpr Entry kEntries[] = {{"mp4a", kCodecAac},   {"alac", kCodecAlac},  {"Opus", kCodecOpus},
                                         {"samr", kCodecAmrNb}, {"sawb", kCodecAmrWb}};
    for (const Entry& known : kEntries) {
        if (known.Type == entry) return known.Codec;
    }
    return std::nullopt;
}

// The codec of the first track whose sample entry names one FFmpeg decodes,
// as the decoder takes the first such stream: moov, trak, mdia, minf, stbl,
// stsd and its first entry. The walk reads box headers only.
std::optional<std::string_view> Mp4Codec(InputStream& stream) {
    const std::uint64_t size = stream.Size();
    const auto moov = Find(stream, 0, size, "moov");
    if (!moov) return std::nullopt;
    for (auto trak = Find(stream, moov->Body, moov->End, "trak"); trak;
         trak = Find(stream, trak->End, moov->End, "trak")) {
        std::optional<Box> box = trak;
        for (const std::string_view inner : {"mdia", "minf", "stbl", "stsd"}) {
            if (box) box = Find(stream, box->Body, box->End, inner);
        }
        // After the full box's version and flags and the entry count.
        if (!box || box->End - box->Body < 16) continue;
        const auto type = stream.ReadSpan(box->Body + 12, 4);
        if (type.size() < 4) continue;
        if (const auto codec = CodecOfEntry(std::string_view(reinterpret_cast<const char*>(type.data()), 4))) {
            return codec;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Container> ContainerOf(std::span<const std::byte> head) {
    const auto text = [&](std::size_t at, std::string_view what) {
        return head.size() >= at + what.size() && std::memcmp(head.data() + at, what.data(), what.size()) == 0;
    };
    if (text(4, "ftyp")) {
        if (text(8, "3gp") || text(8, "3g2")) return Container{"mov", "3GP"};
        if (text(8, "qt  ")) return Container{"mov", "QuickTime"};
        return Container{"mov", "MP4"};
    }
    // QuickTime files older than the ftyp box start with one of these.
    for (const std::string_view box : {"moov", "mdat", "wide", "free"}) {
        if (text(4, box)) return Container{"mov", "QuickTime"};
    }
    if (text(0, "\x1a\x45\xdf\xa3")) {
        // The EBML header's DocType, within its first bytes.
        const std::string_view start(reinterpret_cast<const char*>(head.data()),
                                     std::min(head.size(), kContainerHeadBytes));
        return Container{"matroska", start.find("webm") != std::string_view::npos ? "WebM" : "Matroska"};
    }
    if (text(0, "#!AMR")) return Container{"amr", "AMR"};
    return std::nullopt;
}

std::optional<std::string> FormatOf(InputStream& stream) {
    if (!stream) return std::nullopt;
    const auto head = stream.ReadSpan(0, kContainerHeadBytes);
    const auto container = ContainerOf(head);
    if (!container) return std::nullopt;
    std::optional<std::string_view> codec;
    if (container->Demuxer == std::string_view("mov")) {
        codec = Mp4Codec(stream);
    } else if (container->Demuxer == std::string_view("amr")) {
        // The magic line says which: "#!AMR\n" or "#!AMR-WB\n".
        codec = head.size() >= 8 && std::memcmp(head.data(), "#!AMR-WB", 8) == 0 ? kCodecAmrWb : kCodecAmrNb;
    }
    if (!codec) return container->Name;
    return std::string(*codec) + std::string(kFormatIn) + container->Name;
}

}  // namespace vorn::resample
