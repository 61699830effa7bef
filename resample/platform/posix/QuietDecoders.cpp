// Standard error is pointed at /dev/null for the decoder's call and back.
#include "QuietDecoders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace vorn::resample {

QuietDecoders::QuietDecoders() {
    sink_ = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink_ >= 0) saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
}

QuietDecoders::~QuietDecoders() {
    if (saved_ >= 0) close(saved_);
    if (sink_ >= 0) close(sink_);
}

void QuietDecoders::Silence() {
    // Nothing of ours may be waiting in the buffer when the descriptor moves.
    std::fflush(stderr);
    if (saved_ >= 0) dup2(sink_, STDERR_FILENO);
}

void QuietDecoders::Restore() {
    std::fflush(stderr);
    if (saved_ >= 0) dup2(saved_, STDERR_FILENO);
}

}  // namespace vorn::resample
