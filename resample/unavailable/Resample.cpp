// A build without libsndfile, libsoxr and libebur128: the resampling mode
// refuses every file, saying why; --help lists no formats.
#include "Prompt.h"
#include "ResampleMessages.h"
#include "Resample.h"

namespace vorn::resample {

// Keeps the resampling interface in place while converting nothing. Opening and running each show
// a notice through the host and return that same notice as the error, and the free functions
// answer with nothing or false. No file is read and the converter's state is not touched.
class SoundFile {};

Resampling::Resampling(Options options, std::uint64_t maxOutputSamples)
    : options_(std::move(options)), maxOutputSamples_(maxOutputSamples) {}
Resampling::~Resampling() = default;

// The path is ignored and an empty stream passed on, so a missing file gets the same refusal as an
// existing one.
Outcome Resampling::Open(ConverterState& state, const std::filesystem::path&, ConverterHost& host) {
    return Open(state, InputStream{}, host);
}

Outcome Resampling::Open(ConverterState&, InputStream, ConverterHost& host) {
    const Notice notice = notices::InputError(kNotInThisBuild);
    host.ShowNotice(notice);
    return {.Error = notice};
}

Outcome Resampling::Run(ConverterState&, ConverterHost& host) {
    host.ShowNotice(notices::kInputNotOpen);
    return {.Error = notices::kInputNotOpen};
}

std::vector<std::string> ReadableFormats() { return {}; }

std::vector<std::string> FormatsMissing() { return {}; }

std::optional<RecordingFacts> ReadRecordingFacts(InputStream) { return std::nullopt; }

bool OffersResampling(const Notice&) { return false; }

std::optional<PromptFigures> MeasurePrompt(const std::filesystem::path&) { return std::nullopt; }

}  // namespace vorn::resample
