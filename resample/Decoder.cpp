/*
 * Translates libsndfile's SF_INFO into InputFacts, masking container and sample encoding out of
 * its one format word.
 */
#include "Decoder.h"

namespace vorn::resample {

InputFacts FactsOf(const SF_INFO& info) {
    const int container = info.format & SF_FORMAT_TYPEMASK;
    const int encoding = info.format & SF_FORMAT_SUBMASK;
    // For a file FFmpeg reads, SoundFile leaves format 0, which gives Wav false and
    // Encoding::Other, as 24-bit PCM also does.
    return {
        .Wav = container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX,
        .Samples = encoding == SF_FORMAT_PCM_16 ? Encoding::Int16
                   : encoding == SF_FORMAT_FLOAT ? Encoding::Float
                                                 : Encoding::Other,
        .Rate = info.samplerate,
        .Channels = info.channels,
    };
}

}  // namespace vorn::resample
