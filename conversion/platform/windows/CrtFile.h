// The file source and sink of Windows, over a C runtime stream without a
// buffer of its own; the staged output hands its temporary file over as one.
#pragma once

#include <cstdio>
#include <memory>

#include "ByteStream.h"

namespace vorn {

// Takes over `file`, which is open for writing.
std::unique_ptr<ByteSink> CrtFileSink(std::FILE* file);

}  // namespace vorn
