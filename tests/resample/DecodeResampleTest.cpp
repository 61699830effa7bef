// The decoding and resampling stages on their own: what the decoder reads
// of each container and encoding, where a file cut short ends, and what the
// resampler makes of each common rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "Decoder.h"
#include "Resampler.h"
#include "Signals.h"

namespace vorn::test {
namespace {

class StageTest : public testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (resample::LoadAudioLibraries(why) == nullptr) GTEST_SKIP() << why;
    }
    TempDir dir;
};

// Each file decodes to all its frames, in range, at its own rate and
// channel count.
TEST_F(StageTest, DecoderReadsEveryFrameAndSaysWhatTheFileIs) {
    struct Case {
        const char* Name;
        int Format, Rate, Channels;
    };
    const Case cases[] = {
        {"16-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1},
        {"float WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 16000, 2},
        {"24-bit WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2},
        {"WAVEX", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 48000, 6},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 1},
    };
    for (const Case& c : cases) {
        const auto path = dir / (std::string(c.Name) + ".snd");
        WriteSignal(path, c.Rate, c.Channels, c.Format, 0.5, Sine(440, 0.5));
        InputStream stream = InputStream::OpenForReading(path);
        resample::SoundFile file;
        ASSERT_FALSE(file.Open(stream).has_value()) << c.Name;
        EXPECT_EQ(file.Info().samplerate, c.Rate) << c.Name;
        EXPECT_EQ(file.Info().channels, c.Channels) << c.Name;
        std::vector<float> frames(static_cast<std::size_t>(1000 * c.Channels));
        sf_count_t total = 0;
        float peak = 0;
        for (sf_count_t read; (read = file.ReadFrames(frames.data(), 1000)) > 0;) {
            total += read;
            for (std::size_t i = 0; i < static_cast<std::size_t>(read * c.Channels); ++i) peak = std::max(peak, std::fabs(frames[i]));
        }
        EXPECT_EQ(total, c.Rate / 2) << c.Name;
        EXPECT_NEAR(peak, 0.5f, 0.01f) << c.Name;
        EXPECT_FALSE(file.DecodeError().has_value()) << c.Name;
    }
}

// A file cut short: the decoder stops where the bytes end and says it went
// past the end, so the run makes the rest up instead of calling it damage.
// (A FLAC declares its length; of a WAV cut short libsndfile reports the
// frames that are there.)
TEST_F(StageTest, DecoderStopsAtTheEndOfAFileCutShort) {
    const auto whole = dir / "whole.flac";
    WriteSignal(whole, 16000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2.0, Sine(440, 0.5));
    Bytes bytes = ReadFile(whole);
    bytes.resize(bytes.size() / 2);
    InputStream stream = InputStream::Reading(std::make_unique<MemorySource>(std::span<const std::uint8_t>(bytes)));
    resample::SoundFile file;
    ASSERT_FALSE(file.Open(stream).has_value());
    EXPECT_EQ(file.Info().frames, 32000);
    std::vector<float> frames(4096);
    sf_count_t total = 0;
    for (sf_count_t read; (read = file.ReadFrames(frames.data(), 4096)) > 0;) {
        total += read;
        if (file.DecodeError()) break;
    }
    EXPECT_GT(total, 8000);
    EXPECT_LT(total, 32000);
    EXPECT_TRUE(file.ReachedEnd()) << "an error at the end is the end, not damage";
}

// What each container says of its own length, whole and cut to two thirds:
// a WAV's and an AIFF's data size (libsndfile reports only the frames that
// are there) and a FLAC's sample count are declared lengths; an Ogg
// stream's last page says where the sound held ends; an MP3 says nothing
// exact.
TEST_F(StageTest, DecoderSaysWhatLengthTheFileDeclares) {
    struct Case {
        const char* Name;
        int Format;
        bool Declares;      // a length that stands when the file is cut
        bool EndsOwnStream;  // an Ogg stream's own end, whole or cut
    };
    const Case cases[] = {
        {"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, false},
        {"WAVEX", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, true, false},
        {"AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, true, false},
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true, false},
        {"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false, true},
        {"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, false, true},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, false, false},
    };
    for (const Case& c : cases) {
        const auto path = dir / (std::string(c.Name) + ".snd");
        try {
            WriteSignal(path, 48000, 2, c.Format, 3.0, Sine(440, 0.5));
        } catch (const std::runtime_error& error) {
            // A libsndfile built without that encoder (the WebAssembly build
            // writes no MP3) cannot make the file; any other failure counts.
            if (std::string_view(error.what()) != "File contains data in an unimplemented format.") throw;
            continue;
        }
        const Bytes whole = ReadFile(path);
        for (const bool cut : {false, true}) {
            const Bytes bytes = cut ? Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() * 2 / 3)) : whole;
            InputStream stream = InputStream::Reading(std::make_unique<MemorySource>(std::span<const std::uint8_t>(bytes)));
            resample::SoundFile file;
            ASSERT_FALSE(file.Open(stream).has_value()) << c.Name << (cut ? " cut" : "");
            std::vector<float> frames(4096 * 2);
            sf_count_t total = 0;
            for (sf_count_t read; (read = file.ReadFrames(frames.data(), 4096)) > 0;) total += read;
            if (c.Declares) {
                EXPECT_EQ(file.DeclaredFrames(), std::optional<sf_count_t>(144000)) << c.Name << (cut ? " cut" : "");
            } else {
                EXPECT_FALSE(file.DeclaredFrames().has_value()) << c.Name << (cut ? " cut" : "");
            }
            if (c.EndsOwnStream) {
                // Whole, the stream ends where the decoder does; cut, at the
                // last page that is there, which the decoder reaches too.
                ASSERT_TRUE(file.StreamFrames().has_value()) << c.Name << (cut ? " cut" : "");
                EXPECT_EQ(*file.StreamFrames(), total) << c.Name << (cut ? " cut" : "");
                if (!cut) {
                    EXPECT_EQ(total, 144000) << c.Name;
                }
            } else {
                EXPECT_FALSE(file.StreamFrames().has_value()) << c.Name;
            }
        }
    }
}

// A tail that keeps what reaches it, says stop from its `stopAt`th block on,
// and counts its blocks and drains.
class Collect final : public resample::Stage {
public:
    explicit Collect(int stopAt = 0, resample::StageStatus stop = resample::StageStatus::WriteFailed) : stopAt_(stopAt), stop_(stop) {}
    resample::StageStatus Flow(std::span<float> samples) override {
        ++Blocks;
        Samples.insert(Samples.end(), samples.begin(), samples.end());
        return Blocks == stopAt_ ? stop_ : resample::StageStatus::Flowing;
    }
    resample::StageStatus Drain() override {
        ++Drains;
        return resample::StageStatus::Flowing;
    }
    std::vector<float> Samples;
    int Blocks = 0;
    int Drains = 0;

private:
    int stopAt_;
    resample::StageStatus stop_;
};

// Each common rate becomes 16 kHz: a second in is 16000 samples out (within
// the filter's rounding), and a level stays the level. At 16 kHz the stage
// stands aside and hands the samples on untouched. The drain hands on what
// the filter still holds, then drains the tail, once.
TEST_F(StageTest, ResamplerMakesEveryRate16kHz) {
    for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000}) {
        Collect tail;
        resample::Resampler resampler(rate, 4096, tail);
        ASSERT_FALSE(resampler.Error().has_value()) << rate;
        EXPECT_EQ(resampler.Active(), rate != 16000) << rate;
        std::vector<float> in(4096, 0.25f);
        for (int left = rate; left > 0; left -= 4096) {
            const std::size_t count = static_cast<std::size_t>(std::min(left, 4096));
            ASSERT_EQ(resampler.Flow(std::span<float>(in.data(), count)), resample::StageStatus::Flowing) << rate;
            if (rate == 16000) {
                EXPECT_EQ(in, std::vector<float>(4096, 0.25f)) << "the input was changed";
            }
        }
        ASSERT_EQ(resampler.Drain(), resample::StageStatus::Flowing) << rate;
        EXPECT_EQ(tail.Drains, 1) << rate;
        const std::vector<float>& out = tail.Samples;
        EXPECT_NEAR(static_cast<double>(out.size()), 16000.0, 1.0) << rate;
        // Away from the edges, where the filter rings at the step from silence.
        for (std::size_t i = 2000; i + 2000 < out.size(); ++i) ASSERT_NEAR(out[i], 0.25f, 1e-4f) << rate << " at " << i;
    }
}

// The tail stops the chain: its status comes back through the resampler, and
// nothing more reaches the tail in that call, whether it flows or drains.
TEST_F(StageTest, ResamplerPassesOnTheStatusThatStoppedItsTail) {
    for (const int rate : {16000, 48000}) {
        Collect tail(2, resample::StageStatus::TooLong);
        resample::Resampler resampler(rate, 4096, tail);
        std::vector<float> in(4096, 0.5f);
        resample::StageStatus status = resample::StageStatus::Flowing;
        for (int i = 0; i < 20 && status == resample::StageStatus::Flowing; ++i) status = resampler.Flow(in);
        EXPECT_EQ(status, resample::StageStatus::TooLong) << rate;
        EXPECT_EQ(tail.Blocks, 2) << rate;

        Collect draining(1, resample::StageStatus::NotANumber);
        resample::Resampler last(rate, 4096, draining);
        ASSERT_EQ(last.Flow(std::span<float>(in.data(), 10)), rate == 16000 ? resample::StageStatus::NotANumber : resample::StageStatus::Flowing);
        if (rate != 16000) {
            EXPECT_EQ(last.Drain(), resample::StageStatus::NotANumber) << "the filter's last samples stop it";
            EXPECT_EQ(draining.Drains, 0) << "a stopped chain is not drained";
        }
    }
}

}  // namespace
}  // namespace vorn::test
