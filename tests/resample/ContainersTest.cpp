// What the log calls a phone's or messenger's recording, from its own bytes:
// the page names what the browser decoded by it, the same words -R uses.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "Containers.h"
#include "Conversation.h"
#include "Signals.h"
#include "support/ScriptedHost.h"

namespace vorn::test {
namespace {

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Joined(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// An MP4 box: its size, big-endian, its type, its body.
Bytes Box(std::string_view type, const Bytes& body) {
    const auto size = static_cast<std::uint32_t>(8 + body.size());
    return Joined({{static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                    static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)},
                   Text(type), body});
}

// A track whose one sample entry is `entry`, as far as the walk reads it.
Bytes Track(std::string_view entry) {
    const Bytes stsd = Box("stsd", Joined({Bytes{0, 0, 0, 0, 0, 0, 0, 1}, Box(entry, Bytes(28, 0))}));
    return Box("trak", Joined({Box("tkhd", Bytes(84, 0)),
                               Box("mdia", Joined({Box("mdhd", Bytes(24, 0)),
                                                   Box("minf", Box("stbl", Joined({stsd, Box("stts", Bytes(8, 0))})))}))}));
}

Bytes Ftyp(std::string_view brand) { return Box("ftyp", Joined({Text(brand), Bytes(4, 0), Text(brand)})); }

struct FormatCase {
    const char* Name;
    Bytes File;
    std::optional<std::string> Expected;
};
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.Name; }

class FormatOfTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatOfTest, NamesTheContainerAndTheCodecItsIndexShows) {
    TempDir dir;
    InputStream stream = InputStream::OpenForReading(dir.Write("file", GetParam().File));
    EXPECT_EQ(resample::FormatOf(stream), GetParam().Expected);
}

const Bytes kSound(3000, 0x21);

INSTANTIATE_TEST_SUITE_P(
    Files, FormatOfTest,
    ::testing::Values(
        // As ffmpeg writes it: the index after the sound.
        FormatCase{"AacIndexLast", Joined({Ftyp("M4A "), Box("mdat", kSound), Box("moov", Track("mp4a"))}),
                   "AAC in MP4"},
        FormatCase{"AlacIndexFirst", Joined({Ftyp("M4A "), Box("moov", Track("alac")), Box("mdat", kSound)}),
                   "ALAC in MP4"},
        // The audio track after a video one.
        FormatCase{"AacAfterVideo", Joined({Ftyp("isom"), Box("moov", Joined({Track("avc1"), Track("mp4a")}))}),
                   "AAC in MP4"},
        FormatCase{"Amr3gp", Joined({Ftyp("3gp4"), Box("moov", Track("samr")), Box("mdat", kSound)}),
                   "AMR-NB in 3GP"},
        FormatCase{"QuickTime", Joined({Ftyp("qt  "), Box("moov", Track("sawb"))}), "AMR-WB in QuickTime"},
        // What the walk cannot tell: the container alone.
        FormatCase{"Mp3InMp4", Joined({Ftyp("isom"), Box("moov", Track(".mp3"))}), "MP4"},
        FormatCase{"NoIndex", Joined({Ftyp("M4A "), Box("mdat", kSound)}), "MP4"},
        // Cut short inside its index: the index's size runs past the end.
        FormatCase{"CutInIndex",
                   [] {
                       Bytes file = Joined({Ftyp("M4A "), Box("mdat", kSound), Box("moov", Track("mp4a"))});
                       file.resize(file.size() - 20);
                       return file;
                   }(),
                   "MP4"},
        FormatCase{"WebM", Joined({Bytes{0x1a, 0x45, 0xdf, 0xa3, 0x9f, 0x42, 0x82, 0x84}, Text("webm"), Bytes(40, 0)}),
                   "WebM"},
        FormatCase{"Matroska",
                   Joined({Bytes{0x1a, 0x45, 0xdf, 0xa3, 0xa3, 0x42, 0x82, 0x88}, Text("matroska"), Bytes(40, 0)}),
                   "Matroska"},
        FormatCase{"AmrNb", Joined({Text("#!AMR\n"), kSound}), "AMR-NB in AMR"},
        FormatCase{"AmrWb", Joined({Text("#!AMR-WB\n"), kSound}), "AMR-WB in AMR"},
        FormatCase{"Wav", Joined({Text("RIFF"), Bytes(4, 0), Text("WAVEfmt "), kSound}), std::nullopt},
        FormatCase{"Empty", Bytes{}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.Name); });

// The page's decoded copy (a float WAV) is logged by the format of the file
// the browser decoded, from that file's bytes, and the question names its
// codec as the window's does; both use the front end's kind where the bytes
// show none. The other facts are the decoded sound's.
TEST(DecodedInputTest, TheLogNamesWhatTheFrontEndDecoded) {
    TempDir dir;
    ScriptedHost host;
    const std::filesystem::path decoded = dir / "decoded.wav";
    WriteSignal(decoded, 44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.5, Sine(500, 0.3));
    const auto opener = [](std::filesystem::path path) { return [path] { return InputStream::OpenForReading(path); }; };
    const struct {
        Bytes Original;
        std::string Format;
        std::string Asked;
    } cases[] = {
        {Joined({Ftyp("M4A "), Box("mdat", kSound), Box("moov", Track("mp4a"))}), "AAC in MP4", "an AAC"},
        {Bytes(4000, 'x'), "M4A", "an M4A"},
    };
    for (const auto& c : cases) {
        Conversation conversation(host, true);
        ASSERT_EQ(conversation.ChooseInput(opener(dir.Write("phone.m4a", c.Original))), InputAnswer::FrontEndMayDecode);
        ASSERT_EQ(conversation.OfferDecoded(opener(decoded), "M4A"), InputAnswer::Question);
        EXPECT_TRUE(conversation.Question().starts_with("This is " + c.Asked + " recording, 44100 Hz, stereo."))
            << conversation.Question();
        ASSERT_TRUE(conversation.Answer(Reply::Yes).Succeeded());
        ASSERT_GE(host.Log.size(), 4u);
        EXPECT_EQ(std::vector<std::string>(host.Log.begin(), host.Log.begin() + 4),
                  (std::vector<std::string>{"Input format: " + c.Format, "Sample format: 32 bit float",
                                            "Sample rate: 44100", "Number of channels: 2"}));
    }
}

}  // namespace
}  // namespace vorn::test
