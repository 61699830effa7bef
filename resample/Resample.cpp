#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AudioLibraries.h"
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
        file_ = Libraries().SfOpenVirtual(&io_, SFM_READ, &info_, this);
        if (file_ == nullptr) return std::string(Libraries().SfStrerror(nullptr));
        return std::nullopt;
    }

    [[nodiscard]] const SF_INFO& Info() const noexcept { return info_; }
    sf_count_t ReadFrames(float* frames, sf_count_t count) { return Libraries().SfReadfFloat(file_, frames, count); }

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
        if (count <= 0 || !self.stream_->SeekTo(static_cast<std::uint64_t>(self.position_))) return 0;
        const auto got = static_cast<sf_count_t>(self.stream_->Read(buffer, static_cast<std::size_t>(count)));
        self.position_ += got;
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
};

namespace {

// Frames decoded per block: the memory of a run is a few blocks, whatever
// the input's length.
constexpr sf_count_t kBlockFrames = 4096;
constexpr double kLoudnessPeakCeilingDbfs = -1.0;
// The output's data size and RIFF size are 32-bit; the RIFF size adds the
// 36 bytes of header after it.
constexpr std::uint64_t kMaxOutputSamples = std::numeric_limits<std::uint32_t>::max() - 36;

double FromDb(double db) { return std::pow(10.0, db / 20.0); }

std::string Fixed(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Why a pass stopped: a notice text about one of the files, or (no text)
// a failed write, whose reason the output stream keeps.
struct Failure {
    std::string Text;
    NoticeFile File = NoticeFile::Input;
};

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
            if (!in.empty() && !sink(in)) return Failure{};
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
            if (made > 0 && !sink(std::span<float>(out_.data(), made))) return Failure{};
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

// Decodes the whole file, makes it mono, resamples it to 16 kHz and hands the
// result to `sink` block by block.
template <typename Sink>
std::optional<Failure> ProduceMono16k(SoundFile& file, const Options& options, Progress& progress, Sink&& sink) {
    const SF_INFO& info = file.Info();
    const auto channels = static_cast<std::size_t>(info.channels);
    Resampler resampler(info.samplerate);
    if (resampler.Error()) return Failure{std::string(kResamplerFailed) + *resampler.Error(), NoticeFile::Input};

    std::vector<float> frames(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    for (;;) {
        const sf_count_t read = file.ReadFrames(frames.data(), kBlockFrames);
        if (read <= 0) break;
        const auto count = static_cast<std::size_t>(read);
        const std::span<const float> samples(frames.data(), count * channels);
        if (!std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
            return Failure{std::string(kNotANumber), NoticeFile::Input};
        }
        if (options.Channel) {
            const std::size_t channel = *options.Channel - 1;
            for (std::size_t f = 0; f < count; ++f) mono[f] = samples[f * channels + channel];
        } else if (channels == 1) {
            std::copy(samples.begin(), samples.end(), mono.begin());
        } else {
            for (std::size_t f = 0; f < count; ++f) {
                double sum = 0;
                for (std::size_t c = 0; c < channels; ++c) sum += samples[f * channels + c];
                mono[f] = static_cast<float>(sum / static_cast<double>(channels));
            }
        }
        if (auto failure = resampler.Push(std::span<float>(mono.data(), count), false, sink)) return failure;
        progress.Advance(read);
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

void LogFacts(const SoundFile& file, const Options& options, ConverterHost& host) {
    const SF_INFO& info = file.Info();
    host.AddLogLine(std::string(kLogFormat) + file.FormatName(SF_FORMAT_TYPEMASK));
    host.AddLogLine(std::string(kLogEncoding) + file.FormatName(SF_FORMAT_SUBMASK));
    host.AddLogLine(std::string(kLogRate) + std::to_string(info.samplerate));
    host.AddLogLine(std::string(kLogChannels) + std::to_string(info.channels));
    if (options.Channel) {
        host.AddLogLine(std::string(kLogChannelUsed) + std::to_string(*options.Channel));
    } else {
        host.AddLogLine(info.channels == 1 ? kLogMono : kLogMixed);
    }
    host.AddLogLine(info.samplerate == static_cast<int>(kOutputRate) ? kLogNotResampled : kLogResampled);
}

// The 44-byte header of a 16 kHz 8-bit mono file holding `samples` samples.
void PrepareHeader(ConverterState& state, std::uint32_t samples) {
    // The header of a float mono input of no samples is the output header of
    // an empty file; the sizes then grow by one byte per sample.
    const FmtChunk floatMono{{'f', 'm', 't', ' '}, 16, 3, 1, kOutputRate, kOutputRate * 4, 4, 32};
    PrepareOutputHeader(state, std::as_bytes(std::span<const FmtChunk, 1>(&floatMono, 1)), 0);
    state.OutputDataHeader.DataSize += samples;
    state.OutputRiffHeader.RiffSize += samples;
}

}  // namespace

float TpdfDither::Next() noexcept {
    // splitmix64: two independent 24-bit uniforms from each step.
    state_ += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    constexpr float kUnit = 1.0f / 16777216.0f;  // 2^-24
    const float a = static_cast<float>(z >> 40) * kUnit;
    const float b = static_cast<float>((z >> 16) & 0xFFFFFF) * kUnit;
    // The difference of two uniforms is triangular over one output step
    // either side; an output step is 1/127 of full scale.
    return (a - b) / 127.0f;
}

std::size_t MapBlock(std::span<float> samples, float gain, TpdfDither* dither, std::span<std::uint8_t> out) {
    std::size_t clipped = 0;
    for (float& sample : samples) {
        float value = sample * gain;
        if (dither != nullptr) value += dither->Next();
        // Clipped, never wrapped: a wrapped sample is a loud click.
        if (value > 1.0f || value < -1.0f) {
            value = std::clamp(value, -1.0f, 1.0f);
            ++clipped;
        }
        sample = value;
    }
    const BlockFormat floats{SampleFormat::Float32, sizeof(float)};
    const auto bytes = std::as_bytes(std::span<const float>(samples));
    ConvertBlock(floats, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), out);
    return clipped;
}

Gain GainFor(const Options& options, double peak, double loudness) {
    Gain gain;
    if (peak <= 0) return gain;  // silence stays silence
    if (options.Leveling == Level::Peak) {
        gain.Factor = FromDb(options.PeakDbfs) / peak;
    } else if (options.Leveling == Level::Loudness && std::isfinite(loudness)) {
        gain.Factor = FromDb(options.LoudnessLufs - loudness);
        const double ceiling = FromDb(kLoudnessPeakCeilingDbfs);
        if (peak * gain.Factor > ceiling) {
            gain.Factor = ceiling / peak;
            gain.PeakLimited = true;
        }
    }
    return gain;
}

Resampling::Resampling(Options options) : options_(std::move(options)) {}
Resampling::~Resampling() = default;

Outcome Resampling::Fail(ConverterState& state, ConverterHost& host, Notice notice, int systemError) {
    const bool hadOutput = state.OutputReady;
    state.InputReady = false;
    state.OutputReady = false;
    state.InputFile.Close();
    state.OutputFile.Close();
    file_.reset();
    // A run cut short leaves whatever had the output's name as it was.
    state.OutputStage.Discard();
    if (hadOutput) host.AddLogLine(loglines::kOutputNotWritten);
    host.ShowNotice(notice);
    return {.Error = notice, .SystemError = systemError};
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
    // A pass that stopped: a read error of the input is told apart from the
    // end of the file; a write error carries the output's reason.
    const auto failed = [&](const Failure& failure) {
        if (state.InputFile.HasError()) {
            const int error = state.InputFile.LastError();
            return Fail(state, host, notices::kInputReadError, error);
        }
        if (failure.Text.empty()) {
            const int error = state.OutputFile.LastError();
            return Fail(state, host, notices::kOutputWriteError, error);
        }
        return FailWith(state, host, failure.Text, failure.File);
    };
    const auto writeError = [&] { return failed(Failure{}); };

    Progress progress(host, file_->Info().frames, options_.Leveling == Level::AsIs ? 1 : 2);
    Gain gain;
    if (options_.Leveling != Level::AsIs) {
        Measure measure(options_.Leveling == Level::Loudness);
        if (auto failure = ProduceMono16k(*file_, options_, progress, measure)) return failed(*failure);
        if (state.InputFile.HasError()) return failed({});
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

    PrepareHeader(state, 0);
    if (!WriteOutputHeader(state)) return writeError();

    TpdfDither dither;
    std::vector<std::uint8_t> bytes;
    std::uint64_t written = 0;
    std::uint64_t clipped = 0;
    bool tooLong = false;
    const auto factor = static_cast<float>(gain.Factor);
    const auto write = [&](std::span<float> samples) {
        if (written + samples.size() > kMaxOutputSamples) return !(tooLong = true);
        bytes.resize(samples.size());
        clipped += MapBlock(samples, factor, options_.Dither ? &dither : nullptr, bytes);
        written += samples.size();
        return state.OutputFile.Write(bytes.data(), bytes.size());
    };
    if (auto failure = ProduceMono16k(*file_, options_, progress, write)) {
        if (tooLong) return FailWith(state, host, std::string(kTooLong), NoticeFile::Output);
        return failed(*failure);
    }
    if (state.InputFile.HasError()) return failed({});
    file_.reset();
    state.InputFile.Close();
    state.InputReady = false;

    // The sizes are known only now: the header is written again over the first.
    PrepareHeader(state, static_cast<std::uint32_t>(written));
    if (!state.OutputFile.SeekTo(0) || !WriteOutputHeader(state)) return writeError();
    if (!state.OutputFile.Close()) return writeError();
    if (int error = 0; !state.OutputStage.Commit(error)) return Fail(state, host, notices::kOutputWriteError, error);
    state.OutputReady = false;

    if (clipped > 0) host.AddLogLine(std::string(kLogClipped) + std::to_string(clipped));
    host.AddLogLine(std::string(kLogOutputSamples) + std::to_string(written));
    return {};
}

}  // namespace vorn::resample

namespace vorn::resample {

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
    return extensions;
}

}  // namespace vorn::resample
