// The file source and sink of POSIX systems, over a file descriptor; the
// staged output hands its temporary file over as one.
#pragma once

#include <memory>

#include "ByteStream.h"

namespace vorn {

// Takes over `fd`, which is open for writing.
std::unique_ptr<ByteSink> DescriptorSink(int fd);

}  // namespace vorn
