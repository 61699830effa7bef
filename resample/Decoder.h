// The first stage: a recording decoded by libsndfile into float frames,
// read through our own stream, with what the container says about it; what
// libsndfile does not know and FFmpeg's libraries read (AAC in MP4, Opus in
// WebM) is decoded by those instead, through the same stream.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "FfmpegDecoder.h"
#include "QuietDecoders.h"
#include "ResampleMessages.h"
#include "Stages.h"
#include "Stream.h"

namespace vorn::resample {

// libsndfile reads through our own stream, which opens Unicode names on
// every platform, refuses anything but a regular file, and lets a test hand
// in bytes from memory or a source that fails.
class SoundFile {
public:
    SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile() {
        if (file_ != nullptr) Libraries().SfClose(file_);
    }

    // Nothing when libsndfile takes the open `stream`, otherwise its reason
    // why it cannot read it. Reads from the stream's first byte, so a second
    // pass opens the same stream again.
    std::optional<std::string> Open(InputStream& stream) {
        stream_ = &stream;
        size_ = static_cast<sf_count_t>(stream.Size());
        position_ = 0;
        requests_ = 0;
        stalled_ = false;
        other_.reset();
        declared_.reset();
        streamFrames_.reset();
        file_ = quiet_([&] { return Libraries().SfOpenVirtual(&io_, SFM_READ, &info_, this); });
        // Reading the header may look at the end (Ogg finds its length there).
        reachedEnd_ = false;
        if (stalled_) {
            // Whatever it made of the header, it cannot be trusted to decode.
            if (file_ != nullptr) Libraries().SfClose(file_);
            file_ = nullptr;
            return std::string(kDecoderStalled);
        }
        if (file_ == nullptr) return OpenByFfmpeg(stream, Libraries().SfStrerror(nullptr));
        declared_ = FindDeclaredFrames();
        streamFrames_ = FindStreamFrames();
        return std::nullopt;
    }

    // The frames the container declares where it says them exactly (a WAV's
    // or an AIFF's data size, a FLAC's sample count), even when the file
    // ends before them; nothing where it says no length, and for MP3, Ogg
    // and Opus, whose decoded sound is the only truth about their length.
    [[nodiscard]] std::optional<sf_count_t> DeclaredFrames() const noexcept {
        // FFmpeg's containers say their length exactly; believed only for a
        // file cut short, as the frames to make up.
        if (other_) return other_->DeclaredFrames();
        return declared_;
    }

    // The frames an Ogg stream (Vorbis, Opus) ends at, by the granule
    // position of its last page; nothing for other files. A decoder that
    // gives fewer lost its way in damage (and may not say so: libsndfile's
    // Vorbis reader reads on to the end without a frame or an error).
    [[nodiscard]] std::optional<sf_count_t> StreamFrames() const noexcept { return streamFrames_; }

    [[nodiscard]] const SF_INFO& Info() const noexcept { return info_; }
    // FFmpeg's decoder where it reads the file, otherwise nothing.
    [[nodiscard]] const FfmpegDecoder* ByFfmpeg() const noexcept { return other_.get(); }

    sf_count_t ReadFrames(float* frames, sf_count_t count) {
        if (other_) return other_->ReadFrames(frames, count);
        // Of the decoders libsndfile brings, only libmpg123 prints.
        const sf_count_t read = (info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG
                                    ? Libraries().SfReadfFloat(file_, frames, count)
                                    : quiet_([&] { return Libraries().SfReadfFloat(file_, frames, count); });
        if (read > 0) requests_ = 0;
        return read;
    }

    // Whether the decoder was cut off for asking for bytes over and over
    // without decoding a frame (kRequestsWithoutProgress); what it returned
    // since then, frames or an error, means nothing.
    [[nodiscard]] bool Stalled() const noexcept { return stalled_; }

    // Whether the decoder has asked for bytes beyond the end of the file: an
    // error it then reports is the file ending early (a FLAC cut short "loses
    // sync" in its last frame), not damage within.
    [[nodiscard]] bool ReachedEnd() const noexcept { return other_ ? other_->ReachedEnd() : reachedEnd_; }

    // The decoder's reason when it stopped on an error rather than at the end.
    [[nodiscard]] std::optional<std::string> DecodeError() const {
        if (other_) return other_->DecodeError();
        if (Libraries().SfError(file_) == SF_ERR_NO_ERROR) return std::nullopt;
        return std::string(Libraries().SfStrerror(file_));
    }

    // Where each channel sits, as far as the container says; empty when it
    // does not.
    [[nodiscard]] std::vector<Speaker> Layout() const {
        if (other_) return other_->Layout();
        std::vector<int> map(static_cast<std::size_t>(info_.channels));
        if (map.empty() || Libraries().SfCommand(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                                 static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
            return {};
        }
        std::vector<Speaker> layout;
        for (const int position : map) layout.push_back(SpeakerOf(position));
        return layout;
    }

    // What the log calls the file and its samples: libsndfile's names of
    // the container and of the sample encoding ("WAV (Microsoft)", "Signed
    // 16 bit PCM"), or the codec in its container and the codec ("AAC in
    // MP4", "AAC").
    [[nodiscard]] std::string Description() const {
        return other_ ? other_->Description() : FormatName(SF_FORMAT_TYPEMASK);
    }
    [[nodiscard]] std::string Encoding() const { return other_ ? other_->Codec() : FormatName(SF_FORMAT_SUBMASK); }

    // libsndfile's names of the container and of the sample encoding.
    [[nodiscard]] std::string FormatName(int mask) const {
        SF_FORMAT_INFO format{};
        format.format = info_.format & mask;
        const int command = mask == SF_FORMAT_TYPEMASK ? SFC_GET_FORMAT_MAJOR : SFC_GET_FORMAT_SUBTYPE;
        // The major and subtype tables are looked up by index; search them.
        int count = 0;
        Libraries().SfCommand(nullptr, mask == SF_FORMAT_TYPEMASK ? SFC_GET_FORMAT_MAJOR_COUNT : SFC_GET_FORMAT_SUBTYPE_COUNT,
                   &count, sizeof count);
        for (int i = 0; i < count; ++i) {
            SF_FORMAT_INFO entry{};
            entry.format = i;
            if (Libraries().SfCommand(nullptr, command, &entry, sizeof entry) == 0 && entry.format == format.format) {
                return entry.name;
            }
        }
        return std::to_string(format.format);
    }

private:
    // A file libsndfile refused, given to FFmpeg when it is one of the
    // containers FFmpeg may open; libsndfile's `reason` otherwise.
    std::optional<std::string> OpenByFfmpeg(InputStream& stream, std::string reason) {
        if (stream.HasError() || !FfmpegDecoder::Recognises(stream)) return reason;
        auto decoder = std::make_unique<FfmpegDecoder>();
        if (auto why = decoder->Open(stream)) return why;
        other_ = std::move(decoder);
        info_ = SF_INFO{};
        info_.samplerate = other_->Rate();
        info_.channels = other_->Channels();
        info_.frames = other_->Frames().value_or(SF_COUNT_MAX);
        return std::nullopt;
    }

    std::optional<sf_count_t> FindDeclaredFrames() {
        const int container = info_.format & SF_FORMAT_TYPEMASK;
        if (container == SF_FORMAT_FLAC) {
            // 0 in its STREAMINFO: the encoder did not know.
            if (info_.frames > 0 && info_.frames < SF_COUNT_MAX) return info_.frames;
            return std::nullopt;
        }
        if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX && container != SF_FORMAT_AIFF) {
            return std::nullopt;
        }
        const auto data = DeclaredDataOf([this](std::uint64_t offset, std::span<std::byte> into) -> std::size_t {
            return stream_->SeekTo(offset) ? stream_->Read(into.data(), into.size()) : 0;
        });
        const std::uint64_t frameBytes = SampleBytes() * static_cast<std::uint64_t>(info_.channels);
        if (!data) return std::nullopt;
        const auto frames = BelievedFrames(*data, static_cast<std::uint64_t>(size_), frameBytes);
        if (!frames || *frames > static_cast<std::uint64_t>(SF_COUNT_MAX)) return std::nullopt;
        return static_cast<sf_count_t>(*frames);
    }
    std::optional<sf_count_t> FindStreamFrames() {
        if ((info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG || size_ <= 0) return std::nullopt;
        const auto size = static_cast<std::uint64_t>(size_);
        const std::uint64_t tailStart = size - std::min<std::uint64_t>(size, InputStream::kSpanLimit);
        const auto granule = LastGranule(stream_->ReadSpan(tailStart, InputStream::kSpanLimit));
        if (!granule || *granule < 0) return std::nullopt;
        if ((info_.format & SF_FORMAT_SUBMASK) != SF_FORMAT_OPUS) return static_cast<sf_count_t>(*granule);
        // Opus counts at 48 kHz, whatever rate it is decoded at, from before its pre-skip.
        const auto preSkip = OpusPreSkip(stream_->ReadSpan(0, 512));
        if (!preSkip || *granule < *preSkip) return std::nullopt;
        return static_cast<sf_count_t>((*granule - *preSkip) * info_.samplerate / 48000);
    }
    // The bytes of one sample where every sample takes the same; 0 for the
    // encodings that pack samples in blocks (ADPCM, GSM).
    [[nodiscard]] std::uint64_t SampleBytes() const noexcept {
        switch (info_.format & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_ULAW:
            case SF_FORMAT_ALAW: return 1;
            case SF_FORMAT_PCM_16: return 2;
            case SF_FORMAT_PCM_24: return 3;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT: return 4;
            case SF_FORMAT_DOUBLE: return 8;
            default: return 0;
        }
    }

    static Speaker SpeakerOf(int position) {
        switch (position) {
            case SF_CHANNEL_MAP_MONO: return Speaker::Mono;
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER: return Speaker::Left;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER: return Speaker::Right;
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER: return Speaker::Centre;
            case SF_CHANNEL_MAP_LFE: return Speaker::Lfe;
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_SIDE_LEFT: return Speaker::SurroundLeft;
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_SIDE_RIGHT: return Speaker::SurroundRight;
            case SF_CHANNEL_MAP_REAR_CENTER: return Speaker::SurroundCentre;
            default: return Speaker::Unknown;
        }
    }
    // A decoder that has lost its way may read or seek without end and never
    // return (libvorbisfile looks for its next page through any run of bytes
    // that is not one). After this many requests without a decoded frame the
    // stream answers none, so that the decoder gives up and the run ends with
    // a reason instead of spinning. The decoders ask in blocks (2 KiB and
    // more) or a few bytes of a header at a time: a file that is read this
    // often without a frame coming out holds a lost decoder, not sound.
    static constexpr int kRequestsWithoutProgress = 1 << 16;
    // Counts one request; true when the decoder is cut off.
    static bool CutOff(SoundFile& self) {
        if (!self.stalled_ && ++self.requests_ > kRequestsWithoutProgress) self.stalled_ = true;
        return self.stalled_;
    }

    static SoundFile& Self(void* data) { return *static_cast<SoundFile*>(data); }
    static sf_count_t Length(void* data) { return Self(data).size_; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
        SoundFile& self = Self(data);
        if (CutOff(self)) return -1;
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self.position_ : self.size_;
        if (base + offset < 0) return -1;
        self.position_ = base + offset;
        return self.position_;
    }
    static sf_count_t Read(void* buffer, sf_count_t count, void* data) {
        SoundFile& self = Self(data);
        if (CutOff(self) || count <= 0) return 0;
        if (!self.stream_->SeekTo(static_cast<std::uint64_t>(self.position_))) {
            self.reachedEnd_ = true;
            return 0;
        }
        const auto got = static_cast<sf_count_t>(self.stream_->Read(buffer, static_cast<std::size_t>(count)));
        self.position_ += got;
        if (got < count) self.reachedEnd_ = true;
        return got;
    }
    static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t Tell(void* data) { return Self(data).position_; }

    SF_VIRTUAL_IO io_{&Length, &Seek, &Read, &Write, &Tell};
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    InputStream* stream_ = nullptr;
    sf_count_t size_ = 0;
    sf_count_t position_ = 0;
    bool reachedEnd_ = false;
    int requests_ = 0;  // reads and seeks since the decoder last handed out frames
    bool stalled_ = false;
    std::optional<sf_count_t> declared_;
    std::optional<sf_count_t> streamFrames_;
    QuietDecoders quiet_;
    std::unique_ptr<FfmpegDecoder> other_;
};

}  // namespace vorn::resample
