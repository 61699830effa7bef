// The functions of libsndfile, libsoxr and libebur128 that the resampling
// mode calls, as one table. Where the system can, the libraries are loaded
// only when the mode is first used: loading them, and the codecs libsndfile
// brings along, at every start cost the converter more than converting a
// short prompt.
#pragma once

#include <ebur128.h>
#include <sndfile.h>
#include <soxr.h>

#include <string>

namespace vorn::resample {

struct AudioLibraries {
    decltype(&sf_open_virtual) SfOpenVirtual;
    decltype(&sf_readf_float) SfReadfFloat;
    decltype(&sf_close) SfClose;
    decltype(&sf_command) SfCommand;
    decltype(&sf_strerror) SfStrerror;
    decltype(&sf_error) SfError;
    decltype(&soxr_create) SoxrCreate;
    decltype(&soxr_process) SoxrProcess;
    decltype(&soxr_delete) SoxrDelete;
    decltype(&soxr_io_spec) SoxrIoSpec;
    decltype(&soxr_quality_spec) SoxrQualitySpec;
    decltype(&ebur128_init) Ebur128Init;
    decltype(&ebur128_add_frames_float) Ebur128AddFramesFloat;
    decltype(&ebur128_loudness_global) Ebur128LoudnessGlobal;
    decltype(&ebur128_destroy) Ebur128Destroy;
};

// The table, loaded by the first call; nullptr when a library or one of its
// functions is missing, with the system's reason in `why`.
const AudioLibraries* LoadAudioLibraries(std::string& why);

// The table, for the stages that run once the mode has loaded it.
inline const AudioLibraries& Libraries() {
    std::string why;
    return *LoadAudioLibraries(why);
}

}  // namespace vorn::resample
