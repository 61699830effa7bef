#include "KeptSignal.h"

#include <algorithm>

namespace vorn::resample {

namespace {

// Read back in blocks of this many samples.
constexpr std::size_t kReplayBlock = 4096;

}  // namespace

KeptSignal::KeptSignal(std::size_t inMemory, FileOpener openFile) : inMemory_(inMemory), openFile_(openFile) {}

KeptSignal::~KeptSignal() {
    if (file_ != nullptr) std::fclose(file_);
}

void KeptSignal::GiveUp() {
    givenUp_ = true;
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    std::vector<float>().swap(memory_);
}

StageStatus KeptSignal::Flow(std::span<float> samples) {
    if (givenUp_ || samples.empty()) return StageStatus::Flowing;
    samples_ += samples.size();
    const std::size_t toMemory = std::min(samples.size(), inMemory_ - std::min(inMemory_, memory_.size()));
    // All of it at once: grown by doubling, the old and the new copy would
    // stand side by side at the end. The system gives the pages only as
    // they are written.
    if (memory_.capacity() < inMemory_) memory_.reserve(inMemory_);
    memory_.insert(memory_.end(), samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(toMemory));
    const std::span<const float> rest = samples.subspan(toMemory);
    if (rest.empty()) return StageStatus::Flowing;
    if (file_ == nullptr && (openFile_ == nullptr || (file_ = openFile_()) == nullptr)) {
        GiveUp();
        return StageStatus::Flowing;
    }
    if (std::fwrite(rest.data(), sizeof(float), rest.size(), file_) != rest.size()) GiveUp();
    return StageStatus::Flowing;
}

StageStatus KeptSignal::Drain() {
    if (file_ != nullptr && std::fflush(file_) != 0) GiveUp();
    return StageStatus::Flowing;
}

KeptSignal::Replayed KeptSignal::Replay(Stage& next, StageStatus& status,
                                        const std::function<void(std::uint64_t)>& progress) {
    if (givenUp_ || (file_ != nullptr && std::fseek(file_, 0, SEEK_SET) != 0)) return Replayed::Unreadable;
    std::vector<float> block(kReplayBlock);
    std::size_t fromMemory = 0;
    for (std::uint64_t done = 0; done < samples_;) {
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(samples_ - done, kReplayBlock));
        // From memory first, then from the file: the stages work in place,
        // on a copy.
        const std::size_t copied = std::min(take, memory_.size() - fromMemory);
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(fromMemory), copied, block.begin());
        fromMemory += copied;
        const std::size_t rest = take - copied;
        if (rest > 0 && (file_ == nullptr || std::fread(block.data() + copied, sizeof(float), rest, file_) != rest)) {
            return Replayed::Unreadable;
        }
        status = next.Flow(std::span<float>(block.data(), take));
        if (status != StageStatus::Flowing) return Replayed::Stopped;
        done += take;
        progress(done);
    }
    status = next.Drain();
    return status == StageStatus::Flowing ? Replayed::Done : Replayed::Stopped;
}

}  // namespace vorn::resample
