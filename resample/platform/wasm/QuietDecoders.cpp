// Nothing to silence here: a WebAssembly program's standard error cannot be
// pointed elsewhere for a while, so libmpg123, the one decoder that prints,
// is built quiet instead (scripts/wasm-libs.sh). No descriptor is held.
#include "QuietDecoders.h"

namespace vorn::resample {

QuietDecoders::QuietDecoders() { saved_ = sink_ = -1; }
QuietDecoders::~QuietDecoders() = default;
void QuietDecoders::Silence() {}
void QuietDecoders::Restore() {}

}  // namespace vorn::resample
