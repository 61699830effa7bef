// What the front ends need of the file system beyond the engine's streams:
// file identity, outputs written to a temporary file and moved into place
// only when complete (and on the medium before they take their name), and the
// clean-up of that temporary file when a signal ends the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "Stream.h"

namespace vorn {

// Which file on disk a name leads to (links followed).
struct FileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t File = 0;
    // When the file was made (nanoseconds), where the system tells (Linux's
    // statx), else 0: a file made anew that got the freed inode number of
    // the one before is another file.
    std::uint64_t Birth = 0;
    bool operator==(const FileIdentity&) const = default;
};
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// True when something (even a dangling link) stands under `path`.
bool Exists(const std::filesystem::path& path);

// The identity of the file an open stream writes to, when that is a file or
// a pipe (not a terminal or another device): what /dev/stdout,
// /proc/self/fd/1 or the file's own name lead to while it is standard output.
std::optional<FileIdentity> IdentityOfOpen(std::FILE* stream);

// What stands under a name itself (a link is not followed): its identity, and
// its size and time of change, which tell one file from another where the
// identity cannot (FUSE file systems give each spelling of a name its own
// inode number).
struct EntryFacts {
    FileIdentity Identity;
    std::uint64_t Size = 0;
    std::int64_t ModifiedSeconds = 0;
    std::int64_t ModifiedNanoseconds = 0;
    bool operator==(const EntryFacts&) const = default;
};
std::optional<EntryFacts> EntryFactsOf(const std::filesystem::path& path);
// True when the folder lists the name exactly as given (byte for byte, or unit
// for unit); false when the file system found the name under another
// spelling (É.wav for é.wav on exFAT) or not at all.
bool ListedAsGiven(const std::filesystem::path& path);

// The outputs one run has put in place (a batch of the command line, a list of
// the web page), so that no later output of the same run ever replaces one of
// them: a name that the file system folds onto an earlier output's name (É.wav
// and é.wav on exFAT, FAT, NTFS or APFS) is one file there, which the run's
// plan cannot know of every file system.
class RunOutputs {
public:
    // The tag of the output of this run that stands under `final`, given what
    // stands there now.
    [[nodiscard]] std::optional<std::size_t> Holder(const std::filesystem::path& final, const EntryFacts& now) const;
    void Add(const std::filesystem::path& final, const EntryFacts& facts, std::size_t tag);
    // The tag of the output that the last refused commit would have replaced,
    // once.
    std::optional<std::size_t> TakeRefusal() { return std::exchange(refusal_, std::nullopt); }
    void Refused(std::size_t tag) { refusal_ = tag; }

private:
    struct Entry {
        std::optional<FileIdentity> Folder;
        std::filesystem::path Name;
        EntryFacts Facts;
        std::size_t Tag;
    };
    std::vector<Entry> entries_;
    std::optional<std::size_t> refusal_;
};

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
    // the name only when `mayReplace`, and only that very file (its identity
    // is taken now): a file that appears there meanwhile, or replaces it, is
    // never replaced. A link is followed, also one to nothing yet: the file is
    // staged beside the link's target, which Commit creates or replaces, and
    // the link stays.
    static std::optional<StagedOutput> Open(const std::filesystem::path& path, bool mayReplace, int& error);

    StagedOutput(StagedOutput&& other) noexcept;
    StagedOutput& operator=(StagedOutput&& other) noexcept;
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();  // discards what was not committed

    // The stream to write; taken once, by the output selection.
    OutputStream TakeStream() { return std::move(stream_); }
    // Puts the written (and closed) file under its final name, once it is on
    // the medium (flushed to the disk, and on POSIX the folder too after the
    // rename); false with the system's reason in `error` when it could not
    // (EEXIST: a file it may not replace stands there; a failed flush is the
    // write error it reports, and then nothing is replaced). The temporary
    // file is gone either way.
    bool Commit(int& error);
    // Makes this output one of `run`'s under `tag`: Commit then refuses (with
    // EEXIST, and `run.TakeRefusal()` telling the tag) to replace an output
    // that `run` committed before, and records this one when it is in place.
    void BelongsTo(RunOutputs& run, std::size_t tag) noexcept {
        run_ = &run;
        tag_ = tag;
    }
    // Removes the temporary file; what stands under the final name is untouched.
    void Discard() noexcept;
    // True while a temporary file waits for Commit or Discard.
    [[nodiscard]] bool IsPending() const noexcept { return !temporary_.empty(); }
    // The name Commit puts the file under (links resolved), while pending.
    [[nodiscard]] const std::filesystem::path& Final() const noexcept { return final_; }

    // The platform's handle on the temporary file beside the stream's own (a
    // file descriptor on POSIX, a HANDLE on Windows), kept to flush the file
    // to the medium after the stream has been closed.
    using SyncHandle = std::intptr_t;
    static constexpr SyncHandle kNoSyncHandle = -1;

private:
    StagedOutput(OutputStream stream, std::filesystem::path temporary, std::filesystem::path final,
                 std::optional<FileIdentity> replaces, SyncHandle sync);

    OutputStream stream_;
    std::filesystem::path temporary_;  // empty: written directly, or nothing staged
    std::filesystem::path final_;
    // The file under the final name that Commit may replace, as it was at
    // staging; none: nothing may be replaced.
    std::optional<FileIdentity> replaces_;
    SyncHandle sync_ = kNoSyncHandle;
    RunOutputs* run_ = nullptr;
    std::size_t tag_ = 0;
};

// The platform's part of StagedOutput: flushing the temporary file to the
// medium and releasing the handle kept for it, moving it to the final name
// (replacing only the file `replaces` names, and nothing where it is none),
// flushing the folder that holds the new name, removing the temporary file,
// and no longer removing it when a signal comes.
bool SyncToMedium(StagedOutput::SyncHandle handle, int& error) noexcept;
void ReleaseSyncHandle(StagedOutput::SyncHandle handle) noexcept;
bool MoveIntoPlace(const std::filesystem::path& temporary, const std::filesystem::path& final,
                   const std::optional<FileIdentity>& replaces, int& error);
bool SyncFolderOf(const std::filesystem::path& final, int& error) noexcept;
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
