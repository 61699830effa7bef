// What the front ends need of the file system beyond the engine's streams:
// file identity, outputs written to a temporary file and moved into place
// only when complete, and the clean-up of that temporary file when a signal
// ends the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Stream.h"

namespace vorn {

// Which file on disk a name leads to (links followed).
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t File = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// True when something (even a dangling link) stands under `path`.
bool Exists(const std::filesystem::path& path);

// An output on its way to its final name. A regular file (new or existing)
// is written to a new hidden file in the same folder and moved to the final
// name by Commit, so that nobody ever sees it half written and a failed run
// leaves what stood there before; anything else (/dev/null, a FIFO, a
// device) is written directly, as asked.
class StagedOutput {
public:
    StagedOutput() = default;  // nothing staged
    // Refuses at once what could not be written: a folder, a missing folder,
    // a folder or an existing file the user may not write. `error` gets the
    // system's reason then. Commit replaces a file that already stands under
    // the name only when `mayReplace`; a file that appears there meanwhile is
    // never replaced.
    static std::optional<StagedOutput> Open(const std::filesystem::path& path, bool mayReplace, int& error);

    StagedOutput(StagedOutput&& other) noexcept;
    StagedOutput& operator=(StagedOutput&& other) noexcept;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();  // discards what was not committed

    // The stream to write; taken once, by the output selection.
    Stream TakeStream() { return std::move(stream_); }
    // Puts the written (and closed) file under its final name; false with the
    // system's reason in `error` when it could not (EEXIST: a file it may not
    // replace stands there). The temporary file is gone either way.
    bool Commit(int& error);
    // Removes the temporary file; what stands under the final name is untouched.
    void Discard() noexcept;
    // True while a temporary file waits for Commit or Discard.
    [[nodiscard]] bool IsPending() const noexcept { return !temporary_.empty(); }
    // The name Commit puts the file under (links resolved), while pending.
    [[nodiscard]] const std::filesystem::path& Final() const noexcept { return final_; }

private:
    StagedOutput(Stream stream, std::filesystem::path temporary, std::filesystem::path final, bool replace);

    Stream stream_;
    std::filesystem::path temporary_;  // empty: written directly, or nothing staged
    std::filesystem::path final_;
    bool replace_ = false;
};

// The platform's part of StagedOutput: moving the temporary file to the final
// name (replacing what stands there only when `replace`), removing it, and no
// longer removing it when a signal comes.
bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final, bool replace,
                   int& error);
void RemoveTemporary(const std::filesystem::path& temporary) noexcept;
void ForgetTemporary() noexcept;

// The hidden name a staged output of `final` gets: a dot, as much of the
// final name as fits within the file system's 255-unit limit, and `suffix`.
std::filesystem::path StagingName(const std::filesystem::path& final, const std::filesystem::path::string_type& suffix);

// Removes a staged temporary file when a signal that ends the process comes
// (every such signal that can be caught; SIGKILL cannot be, and leaves it).
// A signal the process was started with ignored stays ignored.
void RemoveStagedOutputOnSignals();

}  // namespace vorn
