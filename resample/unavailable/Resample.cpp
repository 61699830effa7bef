// A build without libsndfile, libsoxr and libebur128: the resampling mode
// refuses every file, saying why; --help lists no formats.
#include "Messages.h"
#include "Resample.h"

namespace vorn::resample {

bool Resample(const std::filesystem::path&, ConverterState&, const Options&, ConverterHost& host) {
    host.ShowNotice(kNotInThisBuild, kInputErrorCaption);
    return false;
}

std::vector<std::string> ReadableFormats() { return {}; }

}  // namespace vorn::resample
