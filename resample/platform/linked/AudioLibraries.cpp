// Linked as usual, where the libraries come with the program: on Windows the
// DLLs sit beside it and load with it (libebur128 is linked in); in
// WebAssembly all of them are part of the program itself, built from
// Debian's sources by scripts/wasm-libs.sh.
#include "AudioLibraries.h"

namespace vorn::resample {

const AudioLibraries* LoadAudioLibraries(std::string&) {
    // By name, as the dlopen side finds them: no function lands in another's field.
    static const AudioLibraries table{
        .SfOpenVirtual = &sf_open_virtual,
        .SfReadfFloat = &sf_readf_float,
        .SfClose = &sf_close,
        .SfCommand = &sf_command,
        .SfStrerror = &sf_strerror,
        .SfError = &sf_error,
        .SoxrCreate = &soxr_create,
        .SoxrProcess = &soxr_process,
        .SoxrDelete = &soxr_delete,
        .SoxrIoSpec = &soxr_io_spec,
        .SoxrQualitySpec = &soxr_quality_spec,
        .Ebur128Init = &ebur128_init,
        .Ebur128AddFramesFloat = &ebur128_add_frames_float,
        .Ebur128LoudnessGlobal = &ebur128_loudness_global,
        .Ebur128Destroy = &ebur128_destroy,
    };
    return &table;
}

}  // namespace vorn::resample
