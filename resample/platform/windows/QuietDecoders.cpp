// Standard error is pointed at NUL for the decoder's call and back. The
// decoders' DLLs share the C runtime (msvcrt.dll) with the program, and so its
// descriptor 2. A program without a console has no descriptor 2 to move.
#include "QuietDecoders.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace vorn::resample {

QuietDecoders::QuietDecoders() {
    sink_ = _open("NUL", _O_WRONLY | _O_NOINHERIT);
    if (sink_ >= 0) saved_ = _dup(2);
}

QuietDecoders::~QuietDecoders() {
    if (saved_ >= 0) _close(saved_);
    if (sink_ >= 0) _close(sink_);
}

void QuietDecoders::Silence() {
    // Nothing of ours may be waiting in the buffer when the descriptor moves.
    std::fflush(stderr);
    if (saved_ >= 0) _dup2(sink_, 2);
}

void QuietDecoders::Restore() {
    std::fflush(stderr);
    if (saved_ >= 0) _dup2(saved_, 2);
}

}  // namespace vorn::resample
