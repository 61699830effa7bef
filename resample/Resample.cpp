#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "Decoder.h"
#include "Finish.h"
#include "Meter.h"
#include "ResampleMessages.h"
#include "Resampler.h"
#include "SampleMapping.h"

namespace vorn::resample {

namespace {

// Frames decoded per block: the memory of a run is a few blocks, whatever
// the input's length.
constexpr sf_count_t kBlockFrames = 4096;

std::string Fixed(double value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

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

// What runs between the mix and the resampler: nothing, or the finish's
// stages, which hand on the part of a block they keep.
constexpr auto kNoShaping = [](std::span<float> block) { return block; };

// Decodes the whole file, makes it mono, shapes it, resamples it to 16 kHz
// and hands the result to `sink` block by block. A file that ends before the
// length its container declares is made up to it with silence, as the strict
// mode does.
template <typename Shape, typename Sink>
std::optional<Failure> ProduceMono16k(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts,
                                      Shape&& shape, Sink&& sink) {
    const SF_INFO& info = file.Info();
    const auto channels = static_cast<std::size_t>(info.channels);
    Resampler resampler(info.samplerate, static_cast<std::size_t>(kBlockFrames));
    if (resampler.Error()) return Failure{std::string(kResamplerFailed) + *resampler.Error(), NoticeFile::Input};

    const std::vector<float> weights = ChannelWeights(file, options);
    std::optional<CancellationMeter> cancellation;
    if (!options.Channel && channels > 1) cancellation.emplace(weights);
    std::vector<float> frames(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t read = file.ReadFrames(frames.data(), kBlockFrames);
        if (file.Stalled()) return Failure{std::string(kCannotRead) + std::string(kDecoderStalled), NoticeFile::Input};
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
        if (const auto shaped = shape(block); !shaped.empty()) {
            if (auto failure = resampler.Push(shaped, false, sink)) return failure;
        }
        progress.Advance(read);
        decoded += read;
    }
    if (cancellation) facts.CancellationDb = cancellation->LossDb();
    // SF_COUNT_MAX: a stream whose length nobody declared.
    facts.MissingFrames = info.frames != SF_COUNT_MAX && info.frames > decoded ? info.frames - decoded : 0;
    for (sf_count_t left = facts.MissingFrames; left > 0;) {
        const sf_count_t count = std::min(left, kBlockFrames);
        std::fill(mono.begin(), mono.end(), 0.0f);
        if (const auto shaped = shape(std::span<float>(mono.data(), static_cast<std::size_t>(count))); !shaped.empty()) {
            if (auto failure = resampler.Push(shaped, false, sink)) return failure;
        }
        progress.Advance(count);
        left -= count;
    }
    return resampler.Push({}, true, sink);
}

// ---- The finish (Finish.h) ----

// What the measuring pass decides for the writing pass.
struct FinishPlan {
    double Rate = 0;
    std::uint64_t Samples = 0;  // at the input's rate
    std::optional<SpeechFinder::Span> Keep;  // nothing: all of it
    double DcOffset = 0;
    double LoudnessBefore = -HUGE_VAL;
    Gain Level;
};

// The loudness of what the finish writes, and what its limiter will take off.
struct FinishLoudness {
    explicit FinishLoudness(double rate) : Meter(rate), Loss(rate) {}
    void operator()(std::span<float> block) {
        Meter.Add(block);
        Loss.Add(block);
    }
    void Decide(const Options& options, FinishPlan& plan) const {
        plan.LoudnessBefore = Meter.Loudness();
        const double target = options.Leveling == Level::Loudness ? options.LoudnessLufs : kFinishLoudnessLufs;
        plan.Level = FinishGain(target, plan.LoudnessBefore, Loss, std::pow(10.0, kLimiterCeilingDbfs / 20));
    }
    LoudnessMeter Meter;
    LimiterLoss Loss;
};

// A recording up to this long has its loudness measured once more, over just
// what is kept: the loudness's 400 ms blocks that straddle the ends of a
// short prompt weigh as much as a second of its sound, and the silence
// trimmed off changes them (by 1 LU on a one-second prompt). On a longer one
// they weigh nothing, and a third pass would only cost time.
constexpr double kRemeasureSeconds = 60;

bool RemeasuresKept(const SF_INFO& info) {
    return info.frames >= 0 && info.frames != SF_COUNT_MAX &&
           static_cast<double>(info.frames) <= kRemeasureSeconds * info.samplerate;
}

// The measuring pass: DC removal and high-pass as the writing pass will do
// them, then where the sound is and how loud it is.
std::optional<Failure> PlanFinish(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts,
                                  FinishPlan& plan) {
    plan.Rate = file.Info().samplerate;
    DcRemover dc(plan.Rate);
    HighPass highPass(plan.Rate);
    SpeechFinder finder(plan.Rate);
    FinishLoudness loudness(plan.Rate);
    const auto measure = [&](std::span<float> block) {
        dc.Process(block);
        highPass.Process(block);
        finder.Add(block);
        loudness(block);
        return std::span<float>();
    };
    auto failure = ProduceMono16k(file, options, progress, facts, measure, [](std::span<float>) { return true; });
    plan.Samples = finder.Samples();
    plan.Keep = finder.Keep(options.PadSeconds);
    plan.DcOffset = dc.Offset();
    loudness.Decide(options, plan);
    return failure;
}

// The loudness once more, of the kept samples only, as they will be written.
std::optional<Failure> RemeasureKept(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts,
                                     FinishPlan& plan);

void LogFinishPlan(const FinishPlan& plan, ConverterHost& host) {
    host.AddLogLine(plan.DcOffset != 0 ? std::string(kLogDcRemoved) + Fixed(20 * std::log10(std::fabs(plan.DcOffset)), "%.1f")
                                       : std::string(kLogNoDc));
    host.AddLogLine(kLogHighPass);
    if (plan.Keep) {
        host.AddLogLine(std::string(kLogTrimmedStart) + Fixed(static_cast<double>(plan.Keep->From) / plan.Rate, "%.3f"));
        host.AddLogLine(std::string(kLogTrimmedEnd) +
                        Fixed(static_cast<double>(plan.Samples - plan.Keep->To) / plan.Rate, "%.3f"));
    } else {
        host.AddLogLine(kLogNothingTrimmed);
    }
    host.AddLogLine(kLogFades);
    if (!std::isfinite(plan.LoudnessBefore)) {
        host.AddLogLine(kLogLoudnessUnmeasurable);
    } else {
        host.AddLogLine(std::string(kLogLoudnessBefore) + Fixed(plan.LoudnessBefore, "%.2f"));
    }
    host.AddLogLine(std::string(kLogGain) + Fixed(20 * std::log10(plan.Level.Factor), "%+.2f"));
    if (plan.Level.MaxLimited) host.AddLogLine(kLogGainLimited);
}

// The writing pass's stages before the resampler.
class FinishShaper {
public:
    explicit FinishShaper(const FinishPlan& plan)
        : dc_(plan.Rate),
          highPass_(plan.Rate),
          trimmer_(plan.Keep.value_or(SpeechFinder::Span{0, plan.Samples})),
          fader_(plan.Keep ? plan.Keep->To - plan.Keep->From : plan.Samples,
                 static_cast<std::uint64_t>(std::llround(kFadeSeconds * plan.Rate))) {}
    std::span<float> operator()(std::span<float> block) {
        dc_.Process(block);
        highPass_.Process(block);
        const std::span<float> kept = trimmer_.Process(block);
        fader_.Process(kept);
        return kept;
    }

private:
    DcRemover dc_;
    HighPass highPass_;
    Trimmer trimmer_;
    Fader fader_;
};

std::optional<Failure> RemeasureKept(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts,
                                     FinishPlan& plan) {
    FinishShaper shaper(plan);
    FinishLoudness loudness(plan.Rate);
    const auto measure = [&](std::span<float> block) {
        loudness(shaper(block));
        return std::span<float>();
    };
    auto failure = ProduceMono16k(file, options, progress, facts, measure, [](std::span<float>) { return true; });
    loudness.Decide(options, plan);
    return failure;
}

// The limiter looks 5 ms ahead and lets go over 50 ms: short enough not to
// pump between syllables, long enough not to distort a vowel.
Limiter FinishLimiter(const FinishPlan& plan) {
    return Limiter(plan.Level.Factor, static_cast<float>(std::pow(10.0, kLimiterCeilingDbfs / 20)),
                   static_cast<std::size_t>(0.005 * kOutputRate), 0.05 * kOutputRate);
}

// What the finish wrote, as it will sound: the bytes' loudness and peak.
struct Written {
    void operator()(std::span<const float> samples) {
        Meter.Add(samples);
        Peak(samples);
    }
    LoudnessMeter Meter{kOutputRate};
    Measure Peak{false};
};

void LogFinished(const Limiter& limiter, const Written& final, ConverterHost& host) {
    if (limiter.Reduced() == 0) {
        host.AddLogLine(kLogLimiterIdle);
    } else {
        host.AddLogLine(std::string(kLogLimiter) + Fixed(limiter.DeepestDb(), "%.2f"));
        host.AddLogLine(std::string(kLogLimited) + std::to_string(limiter.Reduced()));
    }
    if (const double loudness = final.Meter.Loudness(); std::isfinite(loudness)) {
        host.AddLogLine(std::string(kLogFinalLoudness) + Fixed(loudness, "%.2f"));
    } else {
        host.AddLogLine(kLogFinalLoudnessUnmeasurable);
    }
    if (final.Peak.Peak() > 0) {
        host.AddLogLine(std::string(kLogFinalPeak) + Fixed(20 * std::log10(final.Peak.Peak()), "%.2f"));
    }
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

Resampling::Resampling(Options options, std::uint64_t maxOutputSamples)
    : options_(std::move(options)), maxOutputSamples_(maxOutputSamples) {}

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
    return Open(state, Stream::OpenForReading(input), host);
}

Outcome Resampling::Open(ConverterState& state, Stream input, ConverterHost& host) {
    const int openError = input ? 0 : Stream::LastOpenError();
    state.InputFile = std::move(input);
    if (std::string why; LoadAudioLibraries(why) == nullptr) {
        return FailWith(state, host, std::string(kLibrariesMissing) + why, NoticeFile::Input);
    }
    if (!state.InputFile) return Fail(state, host, notices::kInputOpenError, openError);
    if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
    const SF_INFO& info = file_->Info();
    if (options_.Channel && (*options_.Channel < 1 || *options_.Channel > static_cast<unsigned>(info.channels))) {
        return FailWith(state, host, std::string(kNoSuchChannel) + std::to_string(*options_.Channel),
                        NoticeFile::Input);
    }
    LogFacts(*file_, options_, host);
    state.InputReady = true;
    return {};
}

Outcome Resampling::OpenInputFile(ConverterState& state, ConverterHost& host) {
    file_ = std::make_unique<SoundFile>();
    if (auto reason = file_->Open(state.InputFile)) {
        // A read error of the input is reported as such, not as a file
        // libsndfile does not know.
        if (state.InputFile.HasError()) return Fail(state, host, notices::kInputReadError, state.InputFile.LastError());
        return FailWith(state, host, std::string(kCannotRead) + *reason, NoticeFile::Input);
    }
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

    const int passes = options_.Finish && RemeasuresKept(file_->Info()) ? 3 : options_.Leveling == Level::AsIs && !options_.Finish ? 1 : 2;
    Progress progress(host, file_->Info().frames, passes);
    PassFacts facts;
    Gain gain;
    std::optional<FinishPlan> finish;
    if (options_.Finish) {
        finish.emplace();
        const auto failure = PlanFinish(*file_, options_, progress, facts, *finish);
        if (auto error = readError()) return *error;
        if (failure && !failure->BySink) return FailWith(state, host, failure->Text, failure->File);
        if (finish->Keep && RemeasuresKept(file_->Info())) {
            if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
            const auto again = RemeasureKept(*file_, options_, progress, facts, *finish);
            if (auto error = readError()) return *error;
            if (again && !again->BySink) return FailWith(state, host, again->Text, again->File);
        }
        LogFinishPlan(*finish, host);
        if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
    } else if (options_.Leveling != Level::AsIs) {
        Measure measure(options_.Leveling == Level::Loudness);
        // The meter never stops a pass.
        const auto failure = ProduceMono16k(*file_, options_, progress, facts, kNoShaping, measure);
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
        // The second pass decodes the same file again from its start.
        if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
    } else {
        host.AddLogLine(kLogLevelAsIs);
    }
    if (options_.Dither) host.AddLogLine(kLogDither);

    WavWriter writer(state, maxOutputSamples_);
    switch (writer.Begin()) {
        case WavWriter::Result::Written: break;
        case WavWriter::Result::NotSeekable: return FailWith(state, host, std::string(kNotSeekable), NoticeFile::Output);
        case WavWriter::Result::TooLong:
        case WavWriter::Result::WriteFailed: return writeError();
    }

    const int inputRate = file_->Info().samplerate;
    Quantiser quantiser(MappingFor(FactsOf(file_->Info()), options_), static_cast<float>(gain.Factor), options_.Dither);
    std::vector<std::uint8_t> bytes;
    // The finish measures what it wrote: the bytes, as they will sound.
    std::optional<Limiter> limiter;
    std::optional<Written> written;
    std::vector<float> levels;
    if (finish) {
        limiter.emplace(FinishLimiter(*finish));
        written.emplace();
    }
    // Why the sink stopped the pass, if it did.
    enum class Stop { None, NotANumber, TooLong, WriteFailed } stop = Stop::None;
    const auto write = [&](std::span<float> samples) {
        bytes.resize(samples.size());
        if (!quantiser.Map(samples, bytes)) {
            stop = Stop::NotANumber;
        } else if (const auto result = writer.Write(bytes); result != WavWriter::Result::Written) {
            stop = result == WavWriter::Result::TooLong ? Stop::TooLong : Stop::WriteFailed;
        } else if (written) {
            levels.resize(bytes.size());
            std::transform(bytes.begin(), bytes.end(), levels.begin(),
                           [](std::uint8_t b) { return static_cast<float>(b - 128) / 128.0f; });
            (*written)(levels);
        }
        return stop == Stop::None;
    };
    std::optional<Failure> failure;
    if (finish) {
        failure = ProduceMono16k(*file_, options_, progress, facts, FinishShaper(*finish),
                                 [&](std::span<float> samples) { return limiter->Process(samples, write); });
        if (!failure) limiter->Drain(write);
    } else {
        failure = ProduceMono16k(*file_, options_, progress, facts, kNoShaping, write);
    }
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
    if (finish) LogFinished(*limiter, *written, host);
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

bool CanResample(const std::filesystem::path& input) { return CanResample(Stream::OpenForReading(input)); }

bool CanResample(Stream input) {
    if (std::string why; LoadAudioLibraries(why) == nullptr) return false;
    SoundFile file;
    return input && !file.Open(input);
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
