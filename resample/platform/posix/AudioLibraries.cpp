// The libraries are opened with dlopen when the mode first needs them.
#include "AudioLibraries.h"

#include <optional>

#include "Loader.h"

namespace vorn::resample {

namespace {

// The names the headers' ABI is installed under.
constexpr const char* kSndfile = "libsndfile.so.1";
constexpr const char* kSoxr = "libsoxr.so.0";
constexpr const char* kEbur128 = "libebur128.so.1";

// Outcome of the single attempt: either Table is set and Error is empty, or Table is empty and
// Error holds the reason.
struct Loaded {
    std::optional<AudioLibraries> Table;
    std::string Error;
};

// Steps are not checked one by one: after the first failure the Loader turns the remaining Open
// and Find calls into no-ops, and the check at the end decides. If libsoxr cannot be opened, for
// example, the sndfile pointers are already filled in, yet the whole table is dropped.
Loaded Load() {
    Loader loader;
    AudioLibraries table{};
    void* sndfile = loader.Open(kSndfile);
    loader.Find(sndfile, "sf_open_virtual", table.SfOpenVirtual);
    loader.Find(sndfile, "sf_readf_float", table.SfReadfFloat);
    loader.Find(sndfile, "sf_close", table.SfClose);
    loader.Find(sndfile, "sf_command", table.SfCommand);
    loader.Find(sndfile, "sf_strerror", table.SfStrerror);
    loader.Find(sndfile, "sf_error", table.SfError);
    void* soxr = loader.Open(kSoxr);
    loader.Find(soxr, "soxr_create", table.SoxrCreate);
    loader.Find(soxr, "soxr_process", table.SoxrProcess);
    loader.Find(soxr, "soxr_delete", table.SoxrDelete);
    loader.Find(soxr, "soxr_io_spec", table.SoxrIoSpec);
    loader.Find(soxr, "soxr_quality_spec", table.SoxrQualitySpec);
    void* ebur128 = loader.Open(kEbur128);
    loader.Find(ebur128, "ebur128_init", table.Ebur128Init);
    loader.Find(ebur128, "ebur128_add_frames_float", table.Ebur128AddFramesFloat);
    loader.Find(ebur128, "ebur128_loudness_global", table.Ebur128LoudnessGlobal);
    loader.Find(ebur128, "ebur128_destroy", table.Ebur128Destroy);
    // The libraries stay loaded for the rest of the process.
    if (!loader.Error().empty()) return {std::nullopt, loader.Error()};
    return {table, {}};
}

}  // namespace

// The static keeps a failure as well as a success, so a library installed later is not noticed
// until the process restarts. The pointer refers to static storage and must not be freed; why is
// written only on failure.
const AudioLibraries* LoadAudioLibraries(std::string& why) {
    static const Loaded loaded = Load();
    if (!loaded.Table) why = loaded.Error;
    return loaded.Table ? &*loaded.Table : nullptr;
}

}  // namespace vorn::resample
