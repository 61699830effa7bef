// Linked as usual: the DLLs sit beside the program and load with it (and
// libebur128 is linked in).
#include "AudioLibraries.h"

namespace vorn::resample {

const AudioLibraries* LoadAudioLibraries(std::string&) {
    static const AudioLibraries table{
        &sf_open_virtual, &sf_readf_float, &sf_close, &sf_command, &sf_strerror,
        &soxr_create, &soxr_process, &soxr_delete, &soxr_io_spec, &soxr_quality_spec,
        &ebur128_init, &ebur128_add_frames_float, &ebur128_loudness_global, &ebur128_destroy,
    };
    return &table;
}

}  // namespace vorn::resample
