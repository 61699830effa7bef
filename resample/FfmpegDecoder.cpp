#include "FfmpegDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <string_view>

#include "Containers.h"
#include "FfmpegLibraries.h"
#include "ResampleMessages.h"

namespace vorn::resample {

namespace {

const FfmpegLibraries& Av() {
    std::string why;
    return *LoadFfmpegLibraries(why);
}

// The codecs decoded, by name as the log says them; any other stream in
// these containers (MP3 in MP4, FLAC in Matroska) is refused.
struct KnownCodec {
    AVCodecID Id;
    std::string_view Name;
};
constexpr KnownCodec kCodecs[] = {{AV_CODEC_ID_AAC, kCodecAac},       {AV_CODEC_ID_ALAC, kCodecAlac},
                                  {AV_CODEC_ID_OPUS, kCodecOpus},     {AV_CODEC_ID_VORBIS, kCodecVorbis},
                                  {AV_CODEC_ID_AMR_NB, kCodecAmrNb}, {AV_CODEC_ID_AMR_WB, kCodecAmrWb}};

std::string ErrorText(int error) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    if (Av().AvStrerror(error, text.data(), text.size()) < 0) return std::to_string(error);
    return text.data();
}

// The sample of channel `c` of frame `i` as a float, whatever the decoder's format.
float SampleOf(const AVFrame& frame, int channel, int index, int channels) {
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = format >= AV_SAMPLE_FMT_U8P;
    const std::size_t plane = planar ? static_cast<std::size_t>(channel) : 0;
    const std::size_t at = planar ? static_cast<std::size_t>(index)
                                  : static_cast<std::size_t>(index) * static_cast<std::size_t>(channels) +
                                        static_cast<std::size_t>(channel);
    const std::uint8_t* data = frame.extended_data[plane];
    switch (format) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P: return static_cast<float>(data[at] - 128) / 128.0f;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P: {
            std::int16_t s;
            std::memcpy(&s, data + at * sizeof s, sizeof s);
            return static_cast<float>(s) / 32768.0f;
        }
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P: {
            std::int32_t s;
            std::memcpy(&s, data + at * sizeof s, sizeof s);
            return static_cast<float>(static_cast<double>(s) / 2147483648.0);
        }
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP: {
            float s;
            std::memcpy(&s, data + at * sizeof s, sizeof s);
            return s;
        }
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP: {
            double s;
            std::memcpy(&s, data + at * sizeof s, sizeof s);
            return static_cast<float>(s);
        }
        default: return 0.0f;  // refused at open
    }
}

bool Convertible(int format) {
    switch (static_cast<AVSampleFormat>(format)) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP: return true;
        default: return false;
    }
}

Speaker SpeakerOf(std::uint64_t bit) {
    switch (bit) {
        case AV_CH_FRONT_LEFT:
        case AV_CH_FRONT_LEFT_OF_CENTER: return Speaker::Left;
        case AV_CH_FRONT_RIGHT:
        case AV_CH_FRONT_RIGHT_OF_CENTER: return Speaker::Right;
        case AV_CH_FRONT_CENTER: return Speaker::Centre;
        case AV_CH_LOW_FREQUENCY: return Speaker::Lfe;
        case AV_CH_BACK_LEFT:
        case AV_CH_SIDE_LEFT: return Speaker::SurroundLeft;
        case AV_CH_BACK_RIGHT:
        case AV_CH_SIDE_RIGHT: return Speaker::SurroundRight;
        case AV_CH_BACK_CENTER: return Speaker::SurroundCentre;
        default: return Speaker::Unknown;
    }
}

// Whether an MP4's top-level boxes (a 32-bit size, or 1 and a 64-bit size
// after the type) run past the end of the file.
bool BoxesRunPastEnd(InputStream& stream) {
    const std::uint64_t size = stream.Size();
    std::uint64_t at = 0;
    while (at + 8 <= size) {
        const auto head = stream.ReadSpan(at, 16);
        if (head.size() < 8) return false;
        const auto byte = [&](std::size_t i) { return std::to_integer<std::uint64_t>(head[i]); };
        std::uint64_t box = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        if (box == 1) {
            if (head.size() < 16) return true;
            box = 0;
            for (std::size_t i = 8; i < 16; ++i) box = box << 8 | byte(i);
        }
        if (box == 0) return false;  // runs to the end, whatever it is
        if (box < 8) return false;
        at += box;
    }
    return at > size;
}

// `value` in units of `base` as frames at `rate` (libavutil's own rescaling
// is not in the table: this is all it is needed for).
std::int64_t Rescaled(std::int64_t value, AVRational base, int rate) {
    return std::llround(static_cast<double>(value) * base.num * rate / base.den);
}

// Bytes handed to the demuxer per request.
constexpr int kIoBufferBytes = 1 << 15;

}  // namespace

struct FfmpegDecoder::State {
    InputStream* stream = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;
    bool reachedEnd = false;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int streamIndex = -1;
    std::string container;
    std::string codecName;
    int rate = 0;
    int channels = 0;
    std::vector<Speaker> layout;
    std::optional<std::int64_t> frames;
    // The decoded frame not yet handed out, interleaved.
    std::vector<float> pending;
    std::size_t pendingAt = 0;  // in samples
    std::int64_t decoded = 0;   // frames handed out
    bool draining = false;
    bool finished = false;
    std::optional<std::string> error;

    ~State() {
        if (frame != nullptr) Av().AvFrameFree(&frame);
        if (packet != nullptr) Av().AvPacketFree(&packet);
        if (codec != nullptr) Av().AvcodecFreeContext(&codec);
        if (format != nullptr) Av().AvformatCloseInput(&format);
        if (io != nullptr) {
            Av().AvFreep(&io->buffer);
            Av().AvioContextFree(&io);
        }
    }

    static int Read(void* opaque, std::uint8_t* buffer, int count) {
        State& self = *static_cast<State*>(opaque);
        if (count <= 0) return 0;
        if (self.position >= self.size || !self.stream->SeekTo(self.position)) {
            self.reachedEnd = true;
            return AVERROR_EOF;
        }
        const std::size_t got = self.stream->Read(buffer, static_cast<std::size_t>(count));
        if (got == 0) {
            if (self.stream->HasError()) return AVERROR(EIO);
            self.reachedEnd = true;
            return AVERROR_EOF;
        }
        self.position += got;
        return static_cast<int>(got);
    }
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        State& self = *static_cast<State*>(opaque);
        if ((whence & AVSEEK_SIZE) != 0) return static_cast<std::int64_t>(self.size);
        const std::int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR  ? static_cast<std::int64_t>(self.position)
                                  : (whence & ~AVSEEK_FORCE) == SEEK_END ? static_cast<std::int64_t>(self.size)
                                                                         : 0;
        if (base + offset < 0) return AVERROR(EINVAL);
        self.position = static_cast<std::uint64_t>(base + offset);
        return base + offset;
    }
    // No demuxer opens a second file or address (a QuickTime reference, a
    // playlist's entry): only the one stream is read.
    static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

    void Fail(int code) {
        if (!error) error = ErrorText(code);
        finished = true;
    }
    void Fail(std::string_view reason) {
        if (!error) error = std::string(reason);
        finished = true;
    }

    // Decodes the next frame into `pending`; false at the end or on an error.
    bool Next() {
        while (!finished) {
            const int received = Av().AvcodecReceiveFrame(codec, frame);
            if (received == 0) {
                Take();
                Av().AvFrameUnref(frame);
                if (!pending.empty()) return true;
                continue;
            }
            if (received == AVERROR_EOF) {
                finished = true;
                break;
            }
            if (received != AVERROR(EAGAIN)) {
                Fail(received);
                break;
            }
            const int read = Av().AvReadFrame(format, packet);
            if (read == AVERROR_EOF) {
                // What the decoder still holds comes out after an empty packet.
                if (const int sent = Av().AvcodecSendPacket(codec, nullptr); sent < 0 && sent != AVERROR_EOF) Fail(sent);
                draining = true;
                continue;
            }
            if (read < 0) {
                Fail(read);
                break;
            }
            if (packet->stream_index != streamIndex) {
                Av().AvPacketUnref(packet);
                continue;
            }
            // A packet the demuxer could not read whole (the file ends
            // within it): its sound is not all there.
            const bool corrupt = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            const int sent = corrupt ? AVERROR_INVALIDDATA : Av().AvcodecSendPacket(codec, packet);
            Av().AvPacketUnref(packet);
            if (sent < 0) Fail(sent);
        }
        return false;
    }

    void Take() {
        pending.clear();
        pendingAt = 0;
        const int frameChannels = frame->ch_layout.nb_channels;
        if (rate == 0) {
            rate = frame->sample_rate;
            channels = frameChannels;
        }
        if (frame->sample_rate != rate || frameChannels != channels) return Fail(kFormatChanges);
        if (!Convertible(frame->format)) return Fail(kUnknownSampleFormat);
        pending.resize(static_cast<std::size_t>(frame->nb_samples) * static_cast<std::size_t>(channels));
        std::size_t at = 0;
        for (int i = 0; i < frame->nb_samples; ++i) {
            for (int c = 0; c < channels; ++c) pending[at++] = SampleOf(*frame, c, i, channels);
        }
    }
};

FfmpegDecoder::FfmpegDecoder() : state_(std::make_unique<State>()) {}
FfmpegDecoder::~FfmpegDecoder() = default;

bool FfmpegDecoder::Available(std::string& why) { return LoadFfmpegLibraries(why) != nullptr; }

std::vector<std::string> FfmpegDecoder::Extensions() {
    std::string why;
    if (!Available(why)) return {};
    const auto has = [](AVCodecID id) { return Av().AvcodecFindDecoder(id) != nullptr; };
    const auto demuxes = [](const char* name) { return Av().AvFindInputFormat(name) != nullptr; };
    std::vector<std::string> extensions;
    if (demuxes("mov") && (has(AV_CODEC_ID_AAC) || has(AV_CODEC_ID_ALAC))) {
        extensions.insert(extensions.end(), {"m4a", "mp4", "3gp", "mov"});
    }
    if (demuxes("matroska") && (has(AV_CODEC_ID_OPUS) || has(AV_CODEC_ID_VORBIS))) {
        extensions.insert(extensions.end(), {"webm", "mka"});
    }
    if (demuxes("amr") && (has(AV_CODEC_ID_AMR_NB) || has(AV_CODEC_ID_AMR_WB))) extensions.emplace_back("amr");
    return extensions;
}

std::vector<std::string> FfmpegDecoder::KindsMissing() {
    std::string why;
    if (!Available(why)) return {std::string(kKindsFfmpegReads)};
    std::vector<std::string> missing;
    for (const KnownCodec& codec : kCodecs) {
        if (Av().AvcodecFindDecoder(codec.Id) == nullptr) missing.emplace_back(codec.Name);
    }
    return missing;
}

bool FfmpegDecoder::Recognises(InputStream& stream) { return ContainerOf(stream.ReadSpan(0, kContainerHeadBytes)).has_value(); }

std::optional<std::string> FfmpegDecoder::Open(InputStream& stream) {
    state_ = std::make_unique<State>();
    State& s = *state_;
    s.stream = &stream;
    s.size = stream.Size();
    const auto container = ContainerOf(stream.ReadSpan(0, kContainerHeadBytes));
    if (!container) return std::string(kNotAContainerFfmpegReads);
    if (std::string why; !Available(why)) return std::string(kFfmpegMissing) + why;
    s.container = container->Name;

    const FfmpegLibraries& av = Av();
    auto* buffer = static_cast<unsigned char*>(av.AvMalloc(kIoBufferBytes));
    if (buffer == nullptr) return ErrorText(AVERROR(ENOMEM));
    s.io = av.AvioAllocContext(buffer, kIoBufferBytes, 0, &s, &State::Read, nullptr, &State::Seek);
    if (s.io == nullptr) {
        av.AvFreep(&buffer);
        return ErrorText(AVERROR(ENOMEM));
    }
    s.format = av.AvformatAllocContext();
    if (s.format == nullptr) return ErrorText(AVERROR(ENOMEM));
    s.format->pb = s.io;
    s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    s.format->io_open = &State::RefuseOpen;
    // The demuxer is named, never guessed: FFmpeg's other demuxers never see the file.
    const AVInputFormat* demuxer = av.AvFindInputFormat(container->Demuxer);
    if (demuxer == nullptr) return std::string(kFfmpegLacks) + container->Name;
    if (const int opened = av.AvformatOpenInput(&s.format, nullptr, demuxer, nullptr); opened < 0) {
        // avformat_open_input frees the context on failure.
        s.format = nullptr;
        // An MP4 whose index was to come after its sound, cut short.
        if (container->Demuxer == std::string_view("mov") && BoxesRunPastEnd(stream)) return std::string(kEndsBeforeIndex);
        return ErrorText(opened);
    }
    // The first audio stream the decoders take.
    const KnownCodec* codec = nullptr;
    for (unsigned i = 0; i < s.format->nb_streams && codec == nullptr; ++i) {
        const AVCodecParameters* parameters = s.format->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        for (const KnownCodec& known : kCodecs) {
            if (known.Id == parameters->codec_id) {
                codec = &known;
                s.streamIndex = static_cast<int>(i);
            }
        }
    }
    if (codec == nullptr) return std::string(kNoStreamFfmpegReads);
    AVStream* stream0 = s.format->streams[s.streamIndex];
    for (unsigned i = 0; i < s.format->nb_streams; ++i) {
        if (static_cast<int>(i) != s.streamIndex) s.format->streams[i]->discard = AVDISCARD_ALL;
    }
    s.codecName = codec->Name;
    if (codec->Id == AV_CODEC_ID_AAC) {
        if (stream0->codecpar->profile == FF_PROFILE_AAC_HE) s.codecName = "HE-AAC";
        if (stream0->codecpar->profile == FF_PROFILE_AAC_HE_V2) s.codecName = "HE-AAC v2";
    }
    const AVCodec* decoder = av.AvcodecFindDecoder(codec->Id);
    if (decoder == nullptr) return std::string(kFfmpegLacks) + std::string(codec->Name);
    s.codec = av.AvcodecAllocContext3(decoder);
    if (s.codec == nullptr) return ErrorText(AVERROR(ENOMEM));
    if (const int copied = av.AvcodecParametersToContext(s.codec, stream0->codecpar); copied < 0) return ErrorText(copied);
    // An error in the bitstream stops the decoder rather than being covered
    // up with made-up sound: a damaged file is refused, never garbled.
    s.codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_EXPLODE;
    s.codec->pkt_timebase = stream0->time_base;
    if (const int opened = av.AvcodecOpen2(s.codec, decoder, nullptr); opened < 0) return ErrorText(opened);
    s.packet = av.AvPacketAlloc();
    s.frame = av.AvFrameAlloc();
    if (s.packet == nullptr || s.frame == nullptr) return ErrorText(AVERROR(ENOMEM));

    // The rate and channels are the decoder's (HE-AAC's SBR doubles the
    // rate the container may give): known from the first sound on.
    if (!s.Next()) return s.error.value_or(std::string(kNoSoundFfmpegReads));
    // The container's length, with the priming and padding its edit list
    // (or iTunes' gapless data) takes off.
    if (stream0->duration != AV_NOPTS_VALUE && stream0->duration > 0) {
        s.frames = Rescaled(stream0->duration, stream0->time_base, s.rate);
    } else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0) {
        s.frames = Rescaled(s.format->duration, AVRational{1, AV_TIME_BASE}, s.rate);
    }
    // Matroska's length runs from the first block, before Opus' pre-skip
    // (its CodecDelay), which the decoder drops.
    if (s.frames && container->Demuxer == std::string_view("matroska") && stream0->codecpar->initial_padding > 0 &&
        stream0->codecpar->sample_rate > 0) {
        *s.frames -= Rescaled(stream0->codecpar->initial_padding, AVRational{1, stream0->codecpar->sample_rate}, s.rate);
    }
    const AVChannelLayout& layout = s.codec->ch_layout;
    if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.nb_channels == s.channels) {
        for (int bit = 0; bit < 64; ++bit) {
            const std::uint64_t mask = std::uint64_t{1} << bit;
            if ((layout.u.mask & mask) != 0) s.layout.push_back(s.channels == 1 ? Speaker::Mono : SpeakerOf(mask));
        }
    }
    // Reading the header may look at the end (an MP4's index often sits there).
    s.reachedEnd = false;
    return std::nullopt;
}

int FfmpegDecoder::Rate() const noexcept { return state_->rate; }
int FfmpegDecoder::Channels() const noexcept { return state_->channels; }
std::optional<std::int64_t> FfmpegDecoder::Frames() const noexcept { return state_->frames; }
std::string FfmpegDecoder::Description() const { return state_->codecName + std::string(kFormatIn) + state_->container; }
std::string FfmpegDecoder::Codec() const { return state_->codecName; }
std::vector<Speaker> FfmpegDecoder::Layout() const { return state_->layout; }

std::int64_t FfmpegDecoder::ReadFrames(float* frames, std::int64_t count) {
    State& s = *state_;
    // The encoder's padding after the end the container gives (AAC's last
    // frame, which libavcodec hands out whole) is not part of the sound.
    if (s.frames) count = std::clamp<std::int64_t>(*s.frames - s.decoded, 0, count);
    std::int64_t done = 0;
    const auto channels = static_cast<std::size_t>(s.channels);
    while (done < count) {
        if (s.pendingAt >= s.pending.size() && !s.Next()) break;
        const std::size_t available = (s.pending.size() - s.pendingAt) / channels;
        const std::size_t take = std::min(available, static_cast<std::size_t>(count - done));
        std::copy_n(s.pending.begin() + static_cast<std::ptrdiff_t>(s.pendingAt), take * channels,
                    frames + static_cast<std::size_t>(done) * channels);
        s.pendingAt += take * channels;
        done += static_cast<std::int64_t>(take);
    }
    s.decoded += done;
    return done;
}

std::optional<std::string> FfmpegDecoder::DecodeError() const { return state_->error; }
bool FfmpegDecoder::ReachedEnd() const noexcept { return state_->reachedEnd; }

std::optional<std::int64_t> FfmpegDecoder::DeclaredFrames() const noexcept {
    const State& s = *state_;
    // A tenth of a second short of what the container says, at the end of
    // the bytes: the file was cut short, not merely decoded a frame shorter.
    if (!s.reachedEnd || !s.frames || s.decoded + s.rate / 10 >= *s.frames) return std::nullopt;
    return s.frames;
}

}  // namespace vorn::resample
