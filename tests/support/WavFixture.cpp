/*
 * Builds WAV files in memory and gives tests a temporary folder to keep them in. The append
 * helpers write little-endian fields, Chunk wraps a body in its tag and size, and MakeWav
 * assembles the whole file from a layout whose fields can contradict each other on purpose.
 * TempDir owns its folder from construction to destruction, so paths returned by Write are good
 * only while it lives.
 */
#include "WavFixture.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

namespace vorn::test {

void AppendU16(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendU32(Bytes& bytes, std::uint32_t value) {
    // Lowest byte first: 0x12345678 is appended as 78 56 34 12.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

namespace {

void AppendTag(Bytes& bytes, std::string_view tag) { bytes.insert(bytes.end(), tag.begin(), tag.end()); }

}  // namespace

Bytes Chunk(std::string_view tag, const Bytes& body) {
    Bytes bytes;
    AppendTag(bytes, tag);
    // The size counts the body alone, not the eight bytes of tag and size, and no pad byte follows
    // an odd body.
    AppendU32(bytes, static_cast<std::uint32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

Bytes MakeWav(const WavLayout& layout) {
    Bytes fmtBody;
    AppendU16(fmtBody, layout.CompressionCode);
    AppendU16(fmtBody, layout.Channels);
    AppendU32(fmtBody, layout.SampleRate);
    AppendU32(fmtBody, layout.ByteRate);
    AppendU16(fmtBody, layout.BlockAlign);
    AppendU16(fmtBody, layout.BitsPerSample);
    if (layout.ExtensionSize > 0) {
        // ExtensionSize includes this two-byte field, so a nonzero value must be at least 2. With
        // 24, the field says 22 and 22 filler bytes follow.
        AppendU16(fmtBody, static_cast<std::uint16_t>(layout.ExtensionSize - 2));
        fmtBody.resize(fmtBody.size() + layout.ExtensionSize - 2, 0xEE);
    }

    Bytes body;
    AppendTag(body, "WAVE");
    const Bytes fmt = Chunk("fmt ", fmtBody);
    body.insert(body.end(), fmt.begin(), fmt.end());
    body.insert(body.end(), layout.ChunksBeforeData.begin(), layout.ChunksBeforeData.end());
    AppendTag(body, "data");
    // A declared length overrides the real one, so a header can promise more or less data than the
    // file holds.
    AppendU32(body, layout.DeclaredDataLength.value_or(static_cast<std::uint32_t>(layout.Samples.size())));
    body.insert(body.end(), layout.Samples.begin(), layout.Samples.end());

    Bytes file;
    AppendTag(file, "RIFF");
    AppendU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    // Padding comes after the RIFF size is written, so that size does not count it.
    if (file.size() < layout.MinimumFileSize) file.resize(layout.MinimumFileSize, 0);
    return file;
}

Bytes MonoWav(Bytes samples) {
    WavLayout layout;
    layout.Samples = std::move(samples);
    return MakeWav(layout);
}

Bytes Int16Samples(const std::vector<std::int16_t>& samples) {
    Bytes bytes;
    for (const std::int16_t sample : samples) AppendU16(bytes, static_cast<std::uint16_t>(sample));
    return bytes;
}

Bytes FloatSamples(const std::vector<float>& samples) {
    Bytes bytes;
    for (const float sample : samples) {
        std::uint32_t bits;
        // Copies the bit pattern instead of converting the value: 1.0f becomes 0x3F800000.
        std::memcpy(&bits, &sample, sizeof bits);
        AppendU32(bytes, bits);
    }
    return bytes;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    path_ = std::filesystem::temp_directory_path() /
            ("vorn-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them removable first.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Permissions are added before the iterator advances, since advancing is what opens the
        // folder. Links are skipped because changing permissions through one would affect its
        // target, perhaps outside this tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    // The walk yields only what lies below path_, so the folder itself needs its own call.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Folders named in `name` must already exist. The stream closes on return, so the bytes are in the
// file before the caller opens it.
std::filesystem::path TempDir::Write(std::string_view name, const Bytes& bytes) const {
    const auto path = path_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorn::test
