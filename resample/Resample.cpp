#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "QuietDecoders.h"
#include "ResampleMessages.h"
#include "SampleMapping.h"

namespace vorn::resample {

namespace {

// The libraries' functions, once Resampling::Open has loaded them.
const AudioLibraries& Libraries() {
    std::string why;
    return *LoadAudioLibraries(why);
}

}  // namespace

// libsndfile reads through our own stream, which opens Unicode names on
// every platform and refuses anything but a regular file.
class SoundFile {
public:
    SoundFile() = default;
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;
    ~SoundFile() {
        if (file_ != nullptr) Libraries().SfClose(file_);
    }

    // Nothing when the file is open (or `stream` could not be opened),
    // otherwise libsndfile's reason why it cannot read it.
    std::optional<std::string> Open(const std::filesystem::path& name, Stream& stream) {
        stream_ = &stream;
        stream = Stream::OpenForReading(name);
        if (!stream) return std::nullopt;
        size_ = static_cast<sf_count_t>(stream.Size());
        position_ = 0;
        file_ = quiet_([&] { return Libraries().SfOpenVirtual(&io_, SFM_READ, &info_, this); });
        // Reading the header may look at the end (Ogg finds its length there).
        reachedEnd_ = false;
        if (file_ == nullptr) return std::string(Libraries().SfStrerror(nullptr));
        return std::nullopt;
    }

    [[nodiscard]] const SF_INFO& Info() const noexcept { return info_; }
    sf_count_t ReadFrames(float* frames, sf_count_t count) {
        // Of the decoders libsndfile brings, only libmpg123 prints.
        if ((info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) return Libraries().SfReadfFloat(file_, frames, count);
        return quiet_([&] { return Libraries().SfReadfFloat(file_, frames, count); });
    }

    // Whether the decoder has asked for bytes beyond the end of the file: an
    // error it then reports is the file ending early (a FLAC cut short "loses
    // sync" in its last frame), not damage within.
    [[nodiscard]] bool ReachedEnd() const noexcept { return reachedEnd_; }

    // The decoder's reason when it stopped on an error rather than at the end.
    [[nodiscard]] std::optional<std::string> DecodeError() const {
        if (Libraries().SfError(file_) == SF_ERR_NO_ERROR) return std::nullopt;
        return std::string(Libraries().SfStrerror(file_));
    }

    // Where each channel sits, as far as the container says; empty when it
    // does not.
    [[nodiscard]] std::vector<Speaker> Layout() const {
        std::vector<int> map(static_cast<std::size_t>(info_.channels));
        if (map.empty() || Libraries().SfCommand(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                                                 static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
            return {};
        }
        std::vector<Speaker> layout;
        for (const int position : map) layout.push_back(SpeakerOf(position));
        return layout;
    }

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
    static SoundFile& Self(void* data) { return *static_cast<SoundFile*>(data); }
    static sf_count_t Length(void* data) { return Self(data).size_; }
    static sf_count_t Seek(sf_count_t offset, int whence, void* data) {
        SoundFile& self = Self(data);
        const sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self.position_ : self.size_;
        if (base + offset < 0) return -1;
        self.position_ = base + offset;
        return self.position_;
    }
    static sf_count_t Read(void* buffer, sf_count_t count, void* data) {
        SoundFile& self = Self(data);
        if (count <= 0) return 0;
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
    Stream* stream_ = nullptr;
    sf_count_t size_ = 0;
    sf_count_t position_ = 0;
    bool reachedEnd_ = false;
    QuietDecoders quiet_;
};

namespace {

// Frames decoded per block: the memory of a run is a few blocks, whatever
// the input's length.
constexpr sf_count_t kBlockFrames = 4096;

std::string Fixed(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Why a pass stopped early: its sink said stop (and knows why), or a notice
// about one of the files.
struct Failure {
    std::string Text;
    NoticeFile File = NoticeFile::Input;
    bool BySink = false;
};
const Failure kStoppedBySink{.Text = {}, .File = NoticeFile::Input, .BySink = true};

// libsoxr at its very-high-quality recipe, or nothing at all when the input
// already is 16 kHz.
class Resampler {
public:
    explicit Resampler(double inputRate) : out_(kBlockFrames * 4 + 64) {
        if (inputRate == kOutputRate) return;
        const soxr_io_spec_t io = Libraries().SoxrIoSpec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = Libraries().SoxrQualitySpec(SOXR_VHQ, 0);
        soxr_error_t error = nullptr;
        soxr_ = Libraries().SoxrCreate(inputRate, kOutputRate, 1, &error, &io, &quality, nullptr);
        if (error != nullptr) error_ = error;
    }
    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;
    ~Resampler() { Libraries().SoxrDelete(soxr_); }

    [[nodiscard]] bool Active() const noexcept { return soxr_ != nullptr; }
    [[nodiscard]] const std::optional<std::string>& Error() const noexcept { return error_; }

    // Feeds `in` (nothing: the input has ended) and hands what comes out to
    // `sink`, which returns false to stop.
    template <typename Sink>
    std::optional<Failure> Push(std::span<float> in, bool end, Sink&& sink) {
        if (!Active()) {
            if (!in.empty() && !sink(in)) return kStoppedBySink;
            return std::nullopt;
        }
        const float* next = in.data();
        std::size_t left = in.size();
        for (;;) {
            std::size_t used = 0;
            std::size_t made = 0;
            if (const soxr_error_t error =
                    Libraries().SoxrProcess(soxr_, end ? nullptr : next, left, &used, out_.data(), out_.size(), &made)) {
                return Failure{std::string(kResamplerFailed) + error, NoticeFile::Input};
            }
            next += used;
            left -= used;
            if (made > 0 && !sink(std::span<float>(out_.data(), made))) return kStoppedBySink;
            // Done when the input is taken and the resampler had no more to give.
            if (end ? made == 0 : left == 0 && made < out_.size()) return std::nullopt;
        }
    }

private:
    soxr_t soxr_ = nullptr;
    std::optional<std::string> error_;
    std::vector<float> out_;
};

// The progress bar holds signed 32-bit values; frames are counted over all
// passes and scaled down until the whole fits.
class Progress {
public:
    Progress(ConverterHost& host, sf_count_t frames, int passes) : host_(host) {
        const std::uint64_t total = frames > 0 ? static_cast<std::uint64_t>(frames) * static_cast<unsigned>(passes) : 0;
        while ((total >> shift_) > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) ++shift_;
        host_.SetProgressMin(0);
        host_.SetProgressPosition(0);
        host_.SetProgressMax(static_cast<std::int32_t>(total >> shift_));
    }
    void Advance(sf_count_t frames) {
        done_ += static_cast<std::uint64_t>(frames);
        host_.SetProgressPosition(static_cast<std::int32_t>(done_ >> shift_));
    }

private:
    ConverterHost& host_;
    unsigned shift_ = 0;
    std::uint64_t done_ = 0;
};

// What one pass learned besides the samples it handed on.
struct PassFacts {
    sf_count_t MissingFrames = 0;  // declared by the container, never decoded: made up as silence
    std::optional<double> CancellationDb;  // the mix's loss to cancelling channels
};

// The weight of each channel in the mono signal.
std::vector<float> ChannelWeights(const SoundFile& file, const Options& options) {
    const auto channels = static_cast<std::size_t>(file.Info().channels);
    if (!options.Channel) return MixWeights(file.Layout(), channels);
    std::vector<float> weights(channels, 0.0f);
    weights[*options.Channel - 1] = 1.0f;
    return weights;
}

// Decodes the whole file, makes it mono, resamples it to 16 kHz and hands the
// result to `sink` block by block. A file that ends before the length its
// container declares is made up to it with silence, as the strict mode does.
template <typename Sink>
std::optional<Failure> ProduceMono16k(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts,
                                      Sink&& sink) {
    const SF_INFO& info = file.Info();
    const auto channels = static_cast<std::size_t>(info.channels);
    Resampler resampler(info.samplerate);
    if (resampler.Error()) return Failure{std::string(kResamplerFailed) + *resampler.Error(), NoticeFile::Input};

    const std::vector<float> weights = ChannelWeights(file, options);
    std::optional<CancellationMeter> cancellation;
    if (!options.Channel && channels > 1) cancellation.emplace(weights);
    std::vector<float> frames(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t read = file.ReadFrames(frames.data(), kBlockFrames);
        // libsndfile clears a file's error at each call, and a decoder may
        // carry on after one: asked after every block.
        if (auto error = file.DecodeError()) {
            if (!file.ReachedEnd()) return Failure{std::string(kCannotRead) + *error, NoticeFile::Input};
            break;  // cut short: made up below
        }
        if (read <= 0) break;
        const auto count = static_cast<std::size_t>(read);
        const std::span<const float> samples(frames.data(), count * channels);
        if (!std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
            return Failure{std::string(kNotANumber), NoticeFile::Input};
        }
        const std::span<float> block(mono.data(), count);
        Mix(samples, weights, block);
        if (cancellation) cancellation->Add(samples, block);
        if (auto failure = resampler.Push(block, false, sink)) return failure;
        progress.Advance(read);
        decoded += read;
    }
    if (cancellation) facts.CancellationDb = cancellation->LossDb();
    // SF_COUNT_MAX: a stream whose length nobody declared.
    facts.MissingFrames = info.frames != SF_COUNT_MAX && info.frames > decoded ? info.frames - decoded : 0;
    std::fill(mono.begin(), mono.end(), 0.0f);
    for (sf_count_t left = facts.MissingFrames; left > 0;) {
        const sf_count_t count = std::min(left, kBlockFrames);
        if (auto failure = resampler.Push(std::span<float>(mono.data(), static_cast<std::size_t>(count)), false, sink)) {
            return failure;
        }
        progress.Advance(count);
        left -= count;
    }
    return resampler.Push({}, true, sink);
}

// The peak and, when asked for, the integrated loudness of the 16 kHz signal.
class Measure {
public:
    explicit Measure(bool loudness) {
        if (loudness) meter_.reset(Libraries().Ebur128Init(1, kOutputRate, EBUR128_MODE_I));
    }
    bool operator()(std::span<const float> samples) {
        for (const float s : samples) peak_ = std::max(peak_, static_cast<double>(std::fabs(s)));
        if (meter_) Libraries().Ebur128AddFramesFloat(meter_.get(), samples.data(), samples.size());
        return true;
    }
    [[nodiscard]] double Peak() const noexcept { return peak_; }
    [[nodiscard]] double Loudness() const {
        double loudness = -HUGE_VAL;
        if (meter_ && Libraries().Ebur128LoudnessGlobal(meter_.get(), &loudness) != EBUR128_SUCCESS) return -HUGE_VAL;
        return loudness;
    }

private:
    struct Destroy {
        void operator()(ebur128_state* state) const { Libraries().Ebur128Destroy(&state); }
    };
    std::unique_ptr<ebur128_state, Destroy> meter_;
    double peak_ = 0;
};

InputFacts FactsOf(const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    return {
        .Wav = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX,
        .Samples = encoding == SF_FORMAT_PCM_16 ? Encoding::Int16
                   : encoding == SF_FORMAT_FLOAT ? Encoding::Float
                                                 : Encoding::Other,
        .Rate = info.samplerate,
        .Channels = info.channels,
    };
}

void LogFacts(const SoundFile& file, const Options& options, ConverterHost& host) {
    const SF_INFO& info = file.Info();
    host.AddLogLine(std::string(kLogFormat) + file.FormatName(SF_FORMAT_TYPEMASK));
    host.AddLogLine(std::string(kLogEncoding) + file.FormatName(SF_FORMAT_SUBMASK));
    host.AddLogLine(std::string(kLogRate) + std::to_string(info.samplerate));
    host.AddLogLine(std::string(kLogChannels) + std::to_string(info.channels));
    if (info.samplerate > 0 && info.frames >= 0 && info.frames < SF_COUNT_MAX) {
        host.AddLogLine(std::string(kLogLength) +
                        Fixed(static_cast<double>(info.frames) / static_cast<double>(info.samplerate), "%.2f"));
    }
    if (options.Channel) {
        host.AddLogLine(std::string(kLogChannelUsed) + std::to_string(*options.Channel));
    } else if (info.channels == 1) {
        host.AddLogLine(kLogMono);
    } else {
        const bool standard = IsStandardDownmix(file.Layout(), static_cast<std::size_t>(info.channels));
        host.AddLogLine(standard ? kLogDownmixed : kLogMixed);
    }
    host.AddLogLine(info.samplerate == static_cast<int>(kOutputRate) ? kLogNotResampled : kLogResampled);
    host.AddLogLine(MappingFor(FactsOf(info), options) == Mapping::Rounded ? kLogRounded : kLogStrictMapping);
}

}  // namespace

Resampling::Resampling(Options options) : options_(std::move(options)) {}

void Resampling::Warn(ConverterHost& host, std::string_view text) {
    host.ShowNotice({text, notices::kInputInfoCaption, NoticeKind::Information, NoticeFile::Input});
}
Resampling::~Resampling() = default;

Outcome Resampling::Fail(ConverterState& state, ConverterHost& host, Notice notice, int systemError) {
    file_.reset();
    return EndCutShortRun(state, host, notice, systemError);
}

Outcome Resampling::FailWith(ConverterState& state, ConverterHost& host, std::string text, NoticeFile file) {
    noticeText_ = std::move(text);
    return Fail(state, host,
                file == NoticeFile::Input ? notices::InputError(noticeText_) : notices::OutputError(noticeText_));
}

Outcome Resampling::Open(ConverterState& state, const std::filesystem::path& input, ConverterHost& host) {
    input_ = input;
    if (std::string why; LoadAudioLibraries(why) == nullptr) {
        return FailWith(state, host, std::string(kLibrariesMissing) + why, NoticeFile::Input);
    }
    file_ = std::make_unique<SoundFile>();
    if (auto reason = file_->Open(input, state.InputFile)) {
        return FailWith(state, host, std::string(kCannotRead) + *reason, NoticeFile::Input);
    }
    if (!state.InputFile) return Fail(state, host, notices::kInputOpenError, Stream::LastOpenError());
    const SF_INFO& info = file_->Info();
    if (options_.Channel && (*options_.Channel < 1 || *options_.Channel > static_cast<unsigned>(info.channels))) {
        return FailWith(state, host, std::string(kNoSuchChannel) + std::to_string(*options_.Channel),
                        NoticeFile::Input);
    }
    LogFacts(*file_, options_, host);
    state.InputReady = true;
    return {};
}

Outcome Resampling::Run(ConverterState& state, ConverterHost& host) {
    if (!state.InputReady || !file_) {
        host.ShowNotice(notices::kInputNotOpen);
        return {.Error = notices::kInputNotOpen};
    }
    if (!state.OutputReady) {
        host.ShowNotice(notices::kOutputNotOpen);
        return {.Error = notices::kOutputNotOpen};
    }
    // A read error of the input comes first: a decoder takes it for damage
    // or for the end of the file.
    const auto readError = [&]() -> std::optional<Outcome> {
        if (!state.InputFile.HasError()) return std::nullopt;
        const int error = state.InputFile.LastError();
        return Fail(state, host, notices::kInputReadError, error);
    };
    const auto writeError = [&] {
        const int error = state.OutputFile.LastError();
        return Fail(state, host, notices::kOutputWriteError, error);
    };

    Progress progress(host, file_->Info().frames, options_.Leveling == Level::AsIs ? 1 : 2);
    PassFacts facts;
    Gain gain;
    if (options_.Leveling != Level::AsIs) {
        Measure measure(options_.Leveling == Level::Loudness);
        // The meter never stops a pass.
        const auto failure = ProduceMono16k(*file_, options_, progress, facts, measure);
        if (auto error = readError()) return *error;
        if (failure && !failure->BySink) return FailWith(state, host, failure->Text, failure->File);
        gain = GainFor(options_, measure.Peak(), measure.Loudness());
        if (measure.Peak() <= 0) {
            host.AddLogLine(kLogSilent);
        } else if (options_.Leveling == Level::Peak) {
            host.AddLogLine(std::string(kLogPeakBefore) + Fixed(20 * std::log10(measure.Peak()), "%.2f"));
        } else if (!std::isfinite(measure.Loudness())) {
            host.AddLogLine(kLogLoudnessUnmeasurable);
        } else {
            host.AddLogLine(std::string(kLogLoudnessBefore) + Fixed(measure.Loudness(), "%.2f"));
        }
        host.AddLogLine(std::string(kLogGain) + Fixed(20 * std::log10(gain.Factor), "%+.2f"));
        if (gain.PeakLimited) host.AddLogLine(kLogPeakLimited);
        if (gain.MaxLimited) host.AddLogLine(kLogGainLimited);
        // The second pass decodes the file again from its start.
        file_ = std::make_unique<SoundFile>();
        if (auto reason = file_->Open(input_, state.InputFile)) {
            return FailWith(state, host, std::string(kCannotRead) + *reason, NoticeFile::Input);
        }
        if (!state.InputFile) return Fail(state, host, notices::kInputOpenError, Stream::LastOpenError());
    } else {
        host.AddLogLine(kLogLevelAsIs);
    }
    if (options_.Dither) host.AddLogLine(kLogDither);

    WavWriter writer(state);
    switch (writer.Begin()) {
        case WavWriter::Result::Written: break;
        case WavWriter::Result::NotSeekable: return FailWith(state, host, std::string(kNotSeekable), NoticeFile::Output);
        case WavWriter::Result::TooLong:
        case WavWriter::Result::WriteFailed: return writeError();
    }

    const int inputRate = file_->Info().samplerate;
    Quantiser quantiser(MappingFor(FactsOf(file_->Info()), options_), static_cast<float>(gain.Factor), options_.Dither);
    std::vector<std::uint8_t> bytes;
    // Why the sink stopped the pass, if it did.
    enum class Stop { None, NotANumber, TooLong, WriteFailed } stop = Stop::None;
    const auto write = [&](std::span<float> samples) {
        bytes.resize(samples.size());
        if (!quantiser.Map(samples, bytes)) {
            stop = Stop::NotANumber;
        } else if (const auto written = writer.Write(bytes); written != WavWriter::Result::Written) {
            stop = written == WavWriter::Result::TooLong ? Stop::TooLong : Stop::WriteFailed;
        }
        return stop == Stop::None;
    };
    const auto failure = ProduceMono16k(*file_, options_, progress, facts, write);
    if (auto error = readError()) return *error;
    switch (stop) {
        case Stop::None: break;
        case Stop::NotANumber: return FailWith(state, host, std::string(kNotANumber), NoticeFile::Input);
        case Stop::TooLong: return FailWith(state, host, std::string(kTooLong), NoticeFile::Output);
        case Stop::WriteFailed: return writeError();
    }
    if (failure && !failure->BySink) return FailWith(state, host, failure->Text, failure->File);
    file_.reset();
    state.InputFile.Close();
    state.InputReady = false;
    if (writer.Samples() == 0) return FailWith(state, host, std::string(kEmptyResult), NoticeFile::Input);
    if (writer.Finish() != WavWriter::Result::Written) return writeError();

    if (int error = 0; !state.OutputStage.Commit(error)) return Fail(state, host, notices::kOutputWriteError, error);
    state.OutputReady = false;

    if (quantiser.Clipped() > 0) host.AddLogLine(std::string(kLogClipped) + std::to_string(quantiser.Clipped()));
    host.AddLogLine(std::string(kLogOutputSamples) + std::to_string(writer.Samples()));
    if (facts.CancellationDb && *facts.CancellationDb < kCancellationWarningDb) Warn(host, kWarnCancelled);
    if (quantiser.Peak() < kNearSilencePeak) Warn(host, kWarnNearSilence);
    Outcome outcome;
    outcome.SamplesWritten = writer.Samples();
    // The silence made up for a file that ended early, counted at the output's rate.
    outcome.MadeUpSamples = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(facts.MissingFrames) * kOutputRate / std::max(inputRate, 1)));
    return outcome;
}

}  // namespace vorn::resample

namespace vorn::resample {

bool CanResample(const std::filesystem::path& input) {
    if (std::string why; LoadAudioLibraries(why) == nullptr) return false;
    Stream stream;
    SoundFile file;
    return !file.Open(input, stream) && stream;
}

bool OffersResampling(const Notice& refusal) {
    // What the plain mode refuses only for its format: another rate or
    // sample format, more channels, another container.
    for (const Notice& notice : {notices::kBadSampleRate, notices::kBadBits, notices::kTooManyChannels,
                                 notices::kNoRiff, notices::kNoFmt, notices::kNoData}) {
        if (refusal.Text == notice.Text) return true;
    }
    return false;
}

std::vector<std::string> ReadableFormats() {
    if (std::string why; LoadAudioLibraries(why) == nullptr) return {};
    int count = 0;
    Libraries().SfCommand(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::vector<std::string> extensions;
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO format{};
        format.format = i;
        if (Libraries().SfCommand(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) == 0 && format.extension != nullptr) {
            extensions.emplace_back(format.extension);
        }
    }
    // Opus is an encoding within Ogg, not a container of its own, but its
    // files are known by their own extension.
    Libraries().SfCommand(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO subtype{};
        subtype.format = i;
        if (Libraries().SfCommand(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype) == 0 &&
            subtype.format == SF_FORMAT_OPUS) {
            extensions.emplace_back("opus");
        }
    }
    return extensions;
}

}  // namespace vorn::resample
