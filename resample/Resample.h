// The opt-in resampling mode: any recording libsndfile reads, made 16 kHz mono
// with libsoxr, optionally levelled, mapped to 8 bits with the converter's
// own mappings where it promises the strict mode's bytes, rounded elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConverterHost.h"
#include "ConverterState.h"
#include "KeptSignal.h"
#include "Stages.h"

namespace vorn::resample {

class SoundFile;

// The mode in two steps, as the strict mode's commands go: Open reads the
// input's description and logs it; once the output is open in `state`
// (OpenOutput), Run converts into it and closes both files. Each shows its
// error notice through `host` and returns it in the outcome.
class Resampling {
public:
    // `maxOutputSamples`: what a WAV's sizes can describe; smaller only in
    // tests. The finish keeps its signal between passes in memory up to
    // `keptInMemory` samples, then in the file `openKeptFile` makes (other
    // than these only in tests).
    explicit Resampling(Options options, std::uint64_t maxOutputSamples = kMaxOutputSamples,
                        std::size_t keptInMemory = KeptSignal::kInMemory,
                        KeptSignal::FileOpener openKeptFile = OpenUnnamedTemporaryFile);
    Resampling(const Resampling&) = delete;
    Resampling& operator=(const Resampling&) = delete;
    ~Resampling();

    Outcome Open(ConverterState& state, const std::filesystem::path& input, ConverterHost& host);
    // The same over a stream opened elsewhere (memory, a source that fails).
    Outcome Open(ConverterState& state, InputStream input, ConverterHost& host);
    Outcome Run(ConverterState& state, ConverterHost& host);
    // The input is a copy that a front end decoded from a file of this
    // format ("AAC in MP4"): the log names it, not the copy's own.
    void NameInput(std::string format) { inputFormat_ = std::move(format); }

private:
    Outcome Fail(ConverterState& state, ConverterHost& host, Notice notice, int systemError = 0);
    Outcome FailWith(ConverterState& state, ConverterHost& host, std::string text, NoticeFile file);

    Outcome OpenInputFile(ConverterState& state, ConverterHost& host);

    Options options_;
    std::uint64_t maxOutputSamples_;
    std::size_t keptInMemory_;
    KeptSignal::FileOpener openKeptFile_;
    std::unique_ptr<SoundFile> file_;
    std::string noticeText_;  // what a notice of this run views
    std::string inputFormat_;  // NameInput's, when given
};

}  // namespace vorn::resample

namespace vorn::resample {

// The file name extensions of the containers this build of libsndfile reads,
// and of those FFmpeg's libraries read where the machine has them.
std::vector<std::string> ReadableFormats();

// The kinds of recording this build or machine does not read for want of
// FFmpeg's libraries or one of their decoders ("AAC", "AMR-NB"); empty when
// it reads them all.
std::vector<std::string> FormatsMissing();

// The same as users know them (mp3, ogg), sorted, each once.
std::vector<std::string> RecordingExtensions();

// A file dialog's filter for every recording the mode reads, as
// "description|patterns"; empty in a build without the mode.
std::string RecordingsFilter();

// What a recording is, as the question about it names it.
struct RecordingFacts {
    std::string Kind;       // "MP3", "FLAC", "WAV", ...
    int Rate = 0;           // samples per second
    int Channels = 0;
    int Bits = 0;           // bits per sample of PCM or float samples; 0 for compressed ones
    bool Float = false;
};
// What libsndfile reads of the file; nothing when the mode cannot read it
// (always in a build without the mode).
std::optional<RecordingFacts> ReadRecordingFacts(InputStream input);

// Whether the plain mode's refusal is one this mode may answer: the file is
// refused for its rate, sample format, channels or container.
bool OffersResampling(const Notice& refusal);

}  // namespace vorn::resample
