// The finish's signal at 16 kHz, kept from its measuring pass for the passes
// after it, so that they need not decode the recording again: decoding is
// most of what a pass costs. Its first minute stays in memory; the rest goes
// to an unnamed temporary file, which the system removes when it is closed,
// even when the program is killed. Where no such file can be made or written
// (a full disk, no temporary folder, the browser), the signal is given up
// and those passes decode the recording as the first did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "Stages.h"

namespace vorn::resample {

// A file of no name, open for writing and reading, that the system removes
// when it is closed; nothing where the platform has none or it cannot be
// made.
std::FILE* OpenUnnamedTemporaryFile();

class KeptSignal final : public Stage {
public:
    // A minute and some of 16 kHz in memory: every prompt whose loudness
    // the finish measures twice fits, and needs no file.
    static constexpr std::size_t kInMemory = std::size_t{1} << 20;
    using FileOpener = std::FILE* (*)();

    explicit KeptSignal(std::size_t inMemory = kInMemory, FileOpener openFile = OpenUnnamedTemporaryFile);
    KeptSignal(const KeptSignal&) = delete;
    KeptSignal& operator=(const KeptSignal&) = delete;
    ~KeptSignal();

    StageStatus Flow(std::span<float> samples) override;
    // The signal is complete: what the file's buffer holds is written, or
    // the signal given up.
    StageStatus Drain() override;

    // Everything that flowed in is kept.
    [[nodiscard]] bool Whole() const noexcept { return !givenUp_; }
    // Part of it is in the temporary file.
    [[nodiscard]] bool Spilled() const noexcept { return file_ != nullptr; }
    [[nodiscard]] std::uint64_t Samples() const noexcept { return samples_; }

    enum class Replayed { Done, Stopped, Unreadable };
    // Hands everything kept to `next` and drains it, telling `progress` how
    // many samples went so far. Stopped: `next` stopped with `status`.
    // Unreadable: the file did not give back what was written, or the
    // signal was given up.
    Replayed Replay(Stage& next, StageStatus& status, const std::function<void(std::uint64_t)>& progress);

private:
    void GiveUp();

    std::size_t inMemory_;
    FileOpener openFile_;
    std::vector<float> memory_;
    std::FILE* file_ = nullptr;
    std::uint64_t samples_ = 0;
    bool givenUp_ = false;
};

}  // namespace vorn::resample
