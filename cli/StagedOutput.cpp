#include <utility>

#include "FileSystem.h"

namespace vorn::cli {

StagedOutput::StagedOutput(Stream stream, std::filesystem::path temporary, std::filesystem::path final)
    : stream_(std::move(stream)), temporary_(std::move(temporary)), final_(std::move(final)) {}

// Empties the other's temporary_, so that its destructor can't remove the file this object now
// owns.
StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : stream_(std::move(other.stream_)),
      temporary_(std::exchange(other.temporary_, {})),
      final_(std::move(other.final_)) {}

// After a successful Commit temporary_ is empty, so only the stream is closed.
StagedOutput::~StagedOutput() { Discard(); }

}  // namespace vorn::cli
