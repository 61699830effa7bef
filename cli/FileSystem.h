// What the command line needs of the file system beyond the engine's streams:
// file identity, outputs written to a temporary file and renamed into place,
// and the clean-up of that temporary file when a signal ends the process.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "Stream.h"

namespace vorn::cli {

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
// is written to a new temporary file in the same folder and renamed over the
// final name by Commit, so that nobody ever sees it half written; anything
// else (/dev/null, a FIFO, a device) is written directly, as asked.
class StagedOutput {
public:
    // Refuses at once what the window would refuse: a folder, a missing
    // folder, a folder or an existing file the user may not write. `error`
    // gets the system's reason then.
    static std::optional<StagedOutput> Open(const std::filesystem::path& path, int& error);

    StagedOutput(StagedOutput&& other) noexcept;
    StagedOutput& operator=(StagedOutput&&) = delete;
    StagedOutput(const StagedOutput&) = delete;
    ~StagedOutput();  // discards what was not committed

    // The stream to write; taken once, by the output selection.
    Stream TakeStream() { return std::move(stream_); }
    // Puts the written (and closed) file under its final name; false with the
    // system's reason in `error` when it could not.
    bool Commit(int& error);
    // Removes the temporary file; what stands under the final name is untouched.
    void Discard() noexcept;

private:
    StagedOutput(Stream stream, std::filesystem::path temporary, std::filesystem::path final);

    Stream stream_;
    std::filesystem::path temporary_;  // empty: written directly
    std::filesystem::path final_;
};

// Makes sure descriptors 0, 1 and 2 are open (on the null device if not), so
// that no file opened later takes their place, and removes a staged
// temporary file when SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the process.
void PrepareProcess();

}  // namespace vorn::cli
