// The Windows build of libsndfile has no MP3 decoder, and the decoders it has
// print nothing: there is nothing to silence.
#include "QuietDecoders.h"

namespace vorn::resample {

QuietDecoders::QuietDecoders() = default;
QuietDecoders::~QuietDecoders() = default;
void QuietDecoders::Silence() {}
void QuietDecoders::Restore() {}

}  // namespace vorn::resample
