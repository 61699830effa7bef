#include "Resample.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "AudioLibraries.h"
#include "Decoder.h"
#include "Finish.h"
#include "FinishResampler.h"
#include "Meter.h"
#include "ResampleMessages.h"
#include "Resampler.h"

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
    [[nodiscard]] std::uint64_t Done() const noexcept { return done_; }

private:
    ConverterHost& host_;
    unsigned shift_ = 0;
    std::uint64_t done_ = 0;
};

// What one pass learned besides the samples it handed on.
struct PassFacts {
    sf_count_t MissingFrames = 0;  // declared by the container, never decoded: made up as silence
    // Declared beyond twice what the file held: not believed, not made up.
    sf_count_t UnbelievedFrames = 0;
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

// How a pass ended: the status of the tail that stopped it, or the reason
// why the input (or the resampler) could not go on.
struct PassEnd {
    StageStatus Tail = StageStatus::Flowing;
    std::optional<std::string> Failure;
    NoticeFile FailureFile = NoticeFile::Input;
};

// Decodes the whole file, makes it mono and sends it through the chain of
// stages that starts at `head`: the finish's stages before the resampler, if
// any, the resampler to 16 kHz, if any (`resampler`, which holds the reason
// when it fails), then a tail, which measures or writes. A file that ends
// before the length its container declares is made up to it with silence, as
// the strict mode does, unless the silence would outweigh the sound: a
// header that declares that much more than the file holds is not believed.
// An Ogg stream that decodes to less than its own end is damaged. The
// finish's second measuring pass (`writes` false) leaves out the meter of
// channels that cancel: the first one metered the same mix. The finish's passes after
// its first (`checked`) decode samples that pass found finite, and leave the
// check out (the quantiser still refuses a sample that is not).
PassEnd ProducePass(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts, Stage& head,
                    const Resampler* resampler, bool writes = true, bool checked = false) {
    const SF_INFO& info = file.Info();
    const auto channels = static_cast<std::size_t>(info.channels);
    const auto stopped = [&](StageStatus status) {
        if (status != StageStatus::ResamplerFailed) return PassEnd{.Tail = status, .Failure = std::nullopt};
        return PassEnd{.Failure = std::string(kResamplerFailed) + (resampler ? resampler->Error().value_or("") : "")};
    };
    const auto cannotRead = [](std::string_view reason) {
        return PassEnd{.Failure = std::string(kCannotRead) + std::string(reason)};
    };
    if (resampler && resampler->Error()) return stopped(StageStatus::ResamplerFailed);

    const std::vector<float> weights = ChannelWeights(file, options);
    std::optional<CancellationMeter> cancellation;
    if (writes && !options.Channel && channels > 1) cancellation.emplace(weights);
    std::vector<float> frames(static_cast<std::size_t>(kBlockFrames) * channels);
    std::vector<float> mono(static_cast<std::size_t>(kBlockFrames));
    sf_count_t decoded = 0;
    for (;;) {
        const sf_count_t read = file.ReadFrames(frames.data(), kBlockFrames);
        if (file.Stalled()) return cannotRead(kDecoderStalled);
        // libsndfile clears a file's error at each call, and a decoder may
        // carry on after one: asked after every block.
        if (auto error = file.DecodeError()) {
            if (!file.ReachedEnd()) return cannotRead(*error);
            break;  // cut short: made up below
        }
        if (read <= 0) break;
        const auto count = static_cast<std::size_t>(read);
        const std::span<const float> samples(frames.data(), count * channels);
        if (!checked && !std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); })) {
            return PassEnd{.Failure = std::string(kNotANumber)};
        }
        const std::span<float> block(mono.data(), count);
        Mix(samples, weights, block);
        if (cancellation) cancellation->Add(samples, block);
        if (const StageStatus status = head.Flow(block); status != StageStatus::Flowing) return stopped(status);
        progress.Advance(read);
        decoded += read;
    }
    // An Ogg stream says where it ends; one decoded short of that lost its
    // way in damage, with or without an error.
    if (const auto end = file.StreamFrames(); end && decoded < *end) return cannotRead(kDecoderLostItsWay);
    if (cancellation) facts.CancellationDb = cancellation->LossDb();
    const auto declared = file.DeclaredFrames();
    const sf_count_t missing = declared && *declared > decoded ? *declared - decoded : 0;
    (missing > decoded ? facts.UnbelievedFrames : facts.MissingFrames) = missing;
    for (sf_count_t left = facts.MissingFrames; left > 0;) {
        const sf_count_t count = std::min(left, kBlockFrames);
        // Afresh for each block: the finish's stages work in place.
        std::fill(mono.begin(), mono.end(), 0.0f);
        const StageStatus status = head.Flow(std::span<float>(mono.data(), static_cast<std::size_t>(count)));
        if (status != StageStatus::Flowing) return stopped(status);
        progress.Advance(count);
        left -= count;
    }
    return stopped(head.Drain());
}

// The plain chain: the resampler, then `tail`.
PassEnd ProduceMono16k(SoundFile& file, const Options& options, Progress& progress, PassFacts& facts, Stage& tail) {
    Resampler resampler(file.Info().samplerate, static_cast<std::size_t>(kBlockFrames), tail);
    return ProducePass(file, options, progress, facts, resampler, &resampler);
}

// ---- The finish (Finish.h) ----

// A trim that keeps the recording's end: however many samples the resampler
// makes of it.
constexpr std::uint64_t kToTheEnd = std::numeric_limits<std::uint64_t>::max();

// What the measuring pass decides for the writing pass.
struct FinishPlan {
    double Rate = 0;
    std::uint64_t Samples = 0;  // at the input's rate
    // At the output's rate, To possibly kToTheEnd; nothing: all of it.
    std::optional<SpeechFinder::Span> Keep;
    double DcOffset = 0;
    double LoudnessBefore = -HUGE_VAL;
    Gain Level;
};

// The gain that brings what `meter` measured to the loudness asked for,
// allowing for what the limiter will take off.
void DecideLevel(const LoudnessMeter& meter, const LimiterLoss& loss, const Options& options, FinishPlan& plan) {
    plan.LoudnessBefore = meter.Loudness();
    const double target = options.Leveling == Level::Loudness ? options.LoudnessLufs : kFinishLoudnessLufs;
    plan.Level = FinishGain(target, plan.LoudnessBefore, loss, std::pow(10.0, kLimiterCeilingDbfs / 20));
}

// The loudness of what the finish writes, and what its limiter will take off.
class FinishLoudness final : public Stage {
public:
    explicit FinishLoudness(double rate) : meter_(rate), loss_(rate) {}
    StageStatus Flow(std::span<float> block) override {
        meter_.Add(block);
        loss_.Add(block);
        return StageStatus::Flowing;
    }
    StageStatus Drain() override { return StageStatus::Flowing; }
    void Decide(const Options& options, FinishPlan& plan) const { DecideLevel(meter_, loss_, options, plan); }

private:
    LoudnessMeter meter_;
    LimiterLoss loss_;
};

// The measuring pass at 16 kHz, after DC removal and the resampler: the
// high-pass as the writing pass would do it, then where the sound is and how
// loud it is. The high-passed samples go on to `next` (the kept signal).
class FinishMeasure final : public Stage {
public:
    explicit FinishMeasure(Stage& next)
        : next_(next), highPass_(kOutputRate), finder_(kOutputRate), meter_(kOutputRate), loss_(kOutputRate) {}
    StageStatus Flow(std::span<float> block) override {
        HighPassAndWeigh(highPass_, meter_, block);
        finder_.Add(block);
        loss_.Add(block);
        return next_.Flow(block);
    }
    StageStatus Drain() override { return next_.Drain(); }
    void Decide(const Options& options, FinishPlan& plan) const {
        if (const auto keep = finder_.Keep(options.PadSeconds)) {
            // A trim that keeps the recording's end keeps whatever the
            // resampler makes of it.
            plan.Keep = SpeechFinder::Span{keep->From, keep->To >= finder_.Samples() ? kToTheEnd : keep->To};
        }
        DecideLevel(meter_, loss_, options, plan);
    }

private:
    Stage& next_;
    HighPass highPass_;
    SpeechFinder finder_;
    LoudnessMeter meter_;
    LimiterLoss loss_;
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

void LogFinishPlan(const FinishPlan& plan, ConverterHost& host) {
    host.AddLogLine(plan.DcOffset != 0 ? std::string(kLogDcRemoved) + Fixed(20 * std::log10(std::fabs(plan.DcOffset)), "%.1f")
                                       : std::string(kLogNoDc));
    host.AddLogLine(kLogHighPass);
    if (plan.Keep) {
        const SpeechFinder::Span keep = *plan.Keep;
        const double end = keep.To == kToTheEnd ? 0.0
                                                : std::max(0.0, static_cast<double>(plan.Samples) / plan.Rate -
                                                                    static_cast<double>(keep.To) / kOutputRate);
        host.AddLogLine(std::string(kLogTrimmedStart) + Fixed(static_cast<double>(keep.From) / kOutputRate, "%.3f"));
        host.AddLogLine(std::string(kLogTrimmedEnd) + Fixed(end, "%.3f"));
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

// The one stage of the finish before the resampler: DC removal. A step at
// the start would make the resampler ring.
class FinishDc final : public Stage {
public:
    FinishDc(double rate, Stage& next) : dc_(rate), next_(next) {}
    StageStatus Flow(std::span<float> block) override {
        samples_ += block.size();
        dc_.Process(block);
        return next_.Flow(block);
    }
    StageStatus Drain() override { return next_.Drain(); }
    [[nodiscard]] double Offset() const noexcept { return dc_.Offset(); }
    [[nodiscard]] std::uint64_t Samples() const noexcept { return samples_; }

private:
    DcRemover dc_;
    Stage& next_;
    std::uint64_t samples_ = 0;
};

// The stages after the resampler in the writing pass (and in the second
// measuring pass), at 16 kHz: the high-pass, the trim and the fades; only
// the kept part goes on to `next`. The high-pass and the resampler are both
// linear and time-invariant: in this order the high-pass filters a third of
// the samples of a 48 kHz recording. Over the kept signal, which the
// measuring pass high-passed, it only trims and fades.
class FinishShaper final : public Stage {
public:
    // `highPass` false: the samples come high-passed (the kept signal).
    FinishShaper(const FinishPlan& plan, Stage& next, bool highPass = true)
        : highPasses_(highPass),
          highPass_(kOutputRate),
          trimmer_(plan.Keep.value_or(SpeechFinder::Span{0, kToTheEnd})),
          fader_(static_cast<std::uint64_t>(std::llround(kFadeSeconds * kOutputRate))),
          next_(next) {}
    StageStatus Flow(std::span<float> block) override {
        if (highPasses_) highPass_.Process(block);
        const std::span<float> kept = fader_.Process(trimmer_.Process(block));
        return kept.empty() ? StageStatus::Flowing : next_.Flow(kept);
    }
    StageStatus Drain() override {
        if (const std::span<float> last = fader_.Finish(); !last.empty()) {
            if (const StageStatus status = next_.Flow(last); status != StageStatus::Flowing) return status;
        }
        return next_.Drain();
    }

private:
    bool highPasses_;
    HighPass highPass_;
    Trimmer trimmer_;
    Fader fader_;
    Stage& next_;
};

// The limiter looks 5 ms ahead and lets go over 50 ms: short enough not to
// pump between syllables, long enough not to distort a vowel.
Limiter FinishLimiter(const FinishPlan& plan) {
    return Limiter(plan.Level.Factor, static_cast<float>(std::pow(10.0, kLimiterCeilingDbfs / 20)),
                   static_cast<std::size_t>(0.005 * kOutputRate), 0.05 * kOutputRate);
}

// The finish's chain up to `next`: DC removal, the resampler, then the
// high-pass, the trim and the fades at 16 kHz. The second measuring pass and
// the writing pass each run one where the kept signal was given up and they
// decode the recording again; the pass reads through `Head`.
struct FinishChain {
    FinishChain(const FinishPlan& plan, Stage& next)
        : Shaper(plan, next),
          To16k(static_cast<int>(plan.Rate), static_cast<std::size_t>(kBlockFrames), Shaper),
          Head(plan.Rate, To16k) {}
    FinishShaper Shaper;
    FinishResampler To16k;
    FinishDc Head;
};

// A pass over the kept signal, into the stages after the resampler (a
// FinishShaper). It moves the progress bar as far as the measuring pass
// did, which took `passFrames`.
PassEnd ReplayPass(KeptSignal& kept, Stage& shaper, Progress& progress, std::uint64_t passFrames) {
    std::uint64_t moved = 0;
    StageStatus status = StageStatus::Flowing;
    const KeptSignal::Replayed replayed = kept.Replay(shaper, status, [&](std::uint64_t done) {
        const std::uint64_t to =
            done >= kept.Samples()
                ? passFrames
                : static_cast<std::uint64_t>(static_cast<double>(done) / static_cast<double>(kept.Samples()) *
                                             static_cast<double>(passFrames));
        if (to > moved) progress.Advance(static_cast<sf_count_t>(to - moved)), moved = to;
    });
    if (replayed == KeptSignal::Replayed::Unreadable) {
        return PassEnd{.Failure = std::string(kKeptUnreadable), .FailureFile = NoticeFile::Output};
    }
    return PassEnd{.Tail = status, .Failure = std::nullopt};
}

// The writing pass's tail after the resampler: the gain and the limiter,
// then `output`, which quantises and writes; what it wrote is measured as it
// will sound, from the bytes.
class FinishWrite final : public Stage {
public:
    FinishWrite(const FinishPlan& plan, QuantiseAndWrite& output) : limiter_(FinishLimiter(plan)), output_(output) {}
    StageStatus Flow(std::span<float> samples) override {
        limiter_.Process(samples, [this](std::span<float> limited) { return Write(limited); });
        return status_;
    }
    StageStatus Drain() override {
        if (!limiter_.Drain([this](std::span<float> limited) { return Write(limited); })) return status_;
        return output_.Drain();
    }
    void Log(ConverterHost& host) const {
        if (limiter_.Reduced() == 0) {
            host.AddLogLine(kLogLimiterIdle);
        } else {
            host.AddLogLine(std::string(kLogLimiter) + Fixed(limiter_.DeepestDb(), "%.2f"));
            host.AddLogLine(std::string(kLogLimited) + std::to_string(limiter_.Reduced()));
        }
        if (const double loudness = meter_.Loudness(); std::isfinite(loudness)) {
            host.AddLogLine(std::string(kLogFinalLoudness) + Fixed(loudness, "%.2f"));
        } else {
            host.AddLogLine(kLogFinalLoudnessUnmeasurable);
        }
        if (peakStep_ > 0) {
            host.AddLogLine(std::string(kLogFinalPeak) + Fixed(20 * std::log10(peakStep_ / 128.0), "%.2f"));
        }
    }

private:
    bool Write(std::span<float> samples) {
        status_ = output_.Flow(samples);
        if (status_ != StageStatus::Flowing) return false;
        const std::span<const std::uint8_t> bytes = output_.Written();
        levels_.resize(bytes.size());
        // The peak in whole steps from the centre, in the same loop.
        int peak = peakStep_;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const int step = bytes[i] - 128;
            levels_[i] = static_cast<float>(step) / 128.0f;
            peak = std::max(peak, std::abs(step));
        }
        peakStep_ = peak;
        meter_.Add(levels_);
        return true;
    }
    Limiter limiter_;
    QuantiseAndWrite& output_;
    StageStatus status_ = StageStatus::Flowing;
    std::vector<float> levels_;
    LoudnessMeter meter_{kOutputRate};
    int peakStep_ = 0;
};

void LogFacts(const SoundFile& file, std::string_view format, const Options& options, ConverterHost& host) {
    const SF_INFO& info = file.Info();
    host.AddLogLine(std::string(kLogFormat) + (format.empty() ? file.Description() : std::string(format)));
    host.AddLogLine(std::string(kLogEncoding) + file.Encoding());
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
    host.AddLogLine(kLogRounded);
}

}  // namespace

Resampling::Resampling(Options options, std::uint64_t maxOutputSamples, std::size_t keptInMemory,
                       KeptSignal::FileOpener openKeptFile)
    : options_(std::move(options)),
      maxOutputSamples_(maxOutputSamples),
      keptInMemory_(keptInMemory),
      openKeptFile_(openKeptFile) {}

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
    return Open(state, InputStream::OpenForReading(input), host);
}

Outcome Resampling::Open(ConverterState& state, InputStream input, ConverterHost& host) {
    const int openError = input ? 0 : InputStream::LastOpenError();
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
    LogFacts(*file_, inputFormat_, options_, host);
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

    const int passes = options_.Finish && RemeasuresKept(file_->Info()) ? 3
                       : options_.Leveling == Level::AsIs && !options_.Finish ? 1
                                                                              : 2;
    Progress progress(host, file_->Info().frames, passes);
    PassFacts facts;
    Gain gain;
    std::optional<FinishPlan> finish;
    // The finish's signal at 16 kHz from its measuring pass, for the passes
    // after it; nothing when it was given up, and they decode again.
    std::optional<KeptSignal> kept;
    std::uint64_t measuredFrames = 0;
    if (options_.Finish) {
        finish.emplace();
        finish->Rate = file_->Info().samplerate;
        kept.emplace(keptInMemory_, openKeptFile_);
        {
            FinishMeasure measure(*kept);
            FinishResampler to16k(file_->Info().samplerate, static_cast<std::size_t>(kBlockFrames), measure);
            FinishDc dc(finish->Rate, to16k);
            // It meters the channels that cancel for the writing pass too.
            const PassEnd measured = ProducePass(*file_, options_, progress, facts, dc, &to16k.Inner());
            if (auto error = readError()) return *error;
            if (measured.Failure) return FailWith(state, host, *measured.Failure, NoticeFile::Input);
            finish->DcOffset = dc.Offset();
            finish->Samples = dc.Samples();
            measure.Decide(options_, *finish);
        }
        measuredFrames = progress.Done();
        if (!kept->Whole()) kept.reset();
        if (finish->Keep && RemeasuresKept(file_->Info())) {
            // As the writing pass will make it, up to the gain.
            FinishLoudness loudness(kOutputRate);
            PassEnd again;
            if (kept) {
                FinishShaper shaper(*finish, loudness, false);
                again = ReplayPass(*kept, shaper, progress, measuredFrames);
            } else {
                if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
                FinishChain chain(*finish, loudness);
                again = ProducePass(*file_, options_, progress, facts, chain.Head, &chain.To16k.Inner(), false, true);
                if (auto error = readError()) return *error;
            }
            if (again.Failure) return FailWith(state, host, *again.Failure, again.FailureFile);
            loudness.Decide(options_, *finish);
        }
        LogFinishPlan(*finish, host);
        if (!kept) {
            if (Outcome failed = OpenInputFile(state, host); !failed.Succeeded()) return failed;
        }
    } else if (options_.Leveling != Level::AsIs) {
        Measure measure(options_.Leveling == Level::Loudness);
        const PassEnd measured = ProduceMono16k(*file_, options_, progress, facts, measure);
        if (auto error = readError()) return *error;
        if (measured.Failure) return FailWith(state, host, *measured.Failure, NoticeFile::Input);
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
    Quantiser quantiser(static_cast<float>(gain.Factor), options_.Dither);
    QuantiseAndWrite output(quantiser, writer);
    std::optional<FinishWrite> finishWrite;
    PassEnd written;
    if (finish) {
        // One chain: DC removal, the resampler, the rest of the finish's
        // stages, the limiter, the output.
        finishWrite.emplace(*finish, output);
        if (kept) {
            FinishShaper shaper(*finish, *finishWrite, false);
            written = ReplayPass(*kept, shaper, progress, measuredFrames);
        } else {
            FinishChain chain(*finish, *finishWrite);
            written = ProducePass(*file_, options_, progress, facts, chain.Head, &chain.To16k.Inner(), true, true);
        }
    } else {
        written = ProduceMono16k(*file_, options_, progress, facts, output);
    }
    if (auto error = readError()) return *error;
    switch (written.Tail) {
        case StageStatus::Flowing:
        case StageStatus::ResamplerFailed: break;  // a failure with libsoxr's reason
        case StageStatus::NotANumber: return FailWith(state, host, std::string(kNotANumber), NoticeFile::Input);
        case StageStatus::TooLong: return FailWith(state, host, std::string(kTooLong), NoticeFile::Output);
        case StageStatus::WriteFailed: return writeError();
    }
    if (written.Failure) return FailWith(state, host, *written.Failure, written.FailureFile);
    file_.reset();
    state.InputFile.Close();
    state.InputReady = false;
    if (writer.Samples() == 0) return FailWith(state, host, std::string(kEmptyResult), NoticeFile::Input);
    if (writer.Finish() != WavWriter::Result::Written) return writeError();

    if (int error = 0; !state.OutputStage.Commit(error)) return Fail(state, host, notices::kOutputWriteError, error);
    state.OutputReady = false;

    if (quantiser.Clipped() > 0) host.AddLogLine(std::string(kLogClipped) + std::to_string(quantiser.Clipped()));
    host.AddLogLine(std::string(kLogOutputSamples) + std::to_string(writer.Samples()));
    if (finishWrite) finishWrite->Log(host);
    // What the result may not be what was meant for: reported, not shown.
    Outcome outcome;
    outcome.ChannelsCancel = facts.CancellationDb && *facts.CancellationDb < kCancellationWarningDb;
    outcome.NearSilence = quantiser.Peak() < kNearSilencePeak;
    outcome.ClippedSamples = quantiser.Clipped();
    outcome.GainLimited = gain.MaxLimited;
    outcome.SamplesWritten = writer.Samples();
    outcome.MissingSamples = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(facts.UnbelievedFrames) * kOutputRate / std::max(inputRate, 1)));
    // The silence made up for a file that ended early, counted at the output's rate.
    outcome.MadeUpSamples = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(facts.MissingFrames) * kOutputRate / std::max(inputRate, 1)));
    return outcome;
}

}  // namespace vorn::resample

namespace vorn::resample {

std::optional<RecordingFacts> ReadRecordingFacts(InputStream input) {
    if (std::string why; LoadAudioLibraries(why) == nullptr) return std::nullopt;
    SoundFile file;
    if (!input || file.Open(input)) return std::nullopt;
    const SF_INFO& info = file.Info();
    RecordingFacts facts;
    facts.Rate = info.samplerate;
    facts.Channels = info.channels;
    if (const FfmpegDecoder* decoder = file.ByFfmpeg()) {
        facts.Kind = decoder->Codec();
        return facts;
    }
    switch (info.format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX: facts.Kind = "WAV"; break;
        case SF_FORMAT_MPEG: facts.Kind = "MP3"; break;
        case SF_FORMAT_OGG: facts.Kind = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? "Opus" : "Ogg Vorbis"; break;
        default: {
            // libsndfile's name up to its first blank: "FLAC", "AIFF", "W64".
            const std::string name = file.FormatName(SF_FORMAT_TYPEMASK);
            facts.Kind = name.substr(0, name.find(' '));
        }
    }
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: facts.Bits = 8; break;
        case SF_FORMAT_PCM_16: facts.Bits = 16; break;
        case SF_FORMAT_PCM_24: facts.Bits = 24; break;
        case SF_FORMAT_PCM_32: facts.Bits = 32; break;
        case SF_FORMAT_FLOAT: facts.Bits = 32, facts.Float = true; break;
        case SF_FORMAT_DOUBLE: facts.Bits = 64, facts.Float = true; break;
        default: break;
    }
    return facts;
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
        if (Libraries().SfCommand(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof format) != 0 || format.extension == nullptr) {
            continue;
        }
        // Headerless data is libsndfile's only when told its format, which
        // the mode never does: a .raw file is refused.
        if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW) continue;
        extensions.emplace_back(format.extension);
        // AIFF files are as often .aif.
        if ((format.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_AIFF) extensions.emplace_back("aif");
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
    // What FFmpeg's libraries read beside them, when this machine has them.
    for (std::string& extension : FfmpegDecoder::Extensions()) extensions.push_back(std::move(extension));
    return extensions;
}

std::vector<std::string> FormatsMissing() { return FfmpegDecoder::KindsMissing(); }

}  // namespace vorn::resample
