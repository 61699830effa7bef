#include <cerrno>
#include <utility>

#include "FileSystem.h"

namespace vorn {

namespace {

// Names may be 255 bytes (POSIX) or 255 UTF-16 units (Windows) long.
constexpr std::size_t kNameLimit = 255;

// True when `unit` continues a character begun before it: a UTF-8
// continuation byte or the low half of a UTF-16 surrogate pair.
template <typename Unit>
bool ContinuesCharacter(Unit unit) {
    if constexpr (sizeof(Unit) == 1) {
        return (static_cast<unsigned char>(unit) & 0xC0) == 0x80;
    } else {
        return unit >= 0xDC00 && unit <= 0xDFFF;
    }
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::filesystem::path StagingName(const std::filesystem::path& final,
                                  const std::filesystem::path::string_type& suffix) {
    using String = std::filesystem::path::string_type;
    String name = final.filename().native();
    // A name near the limit is cut (at a character's start) rather than
    // refused: the staged name only has to be unique, not readable.
    const std::size_t room = kNameLimit - 1 - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && ContinuesCharacter(name[cut])) --cut;
        name.resize(cut);
    }
    return FolderOf(final) / (String(1, '.') + name + suffix);
}

std::optional<std::size_t> RunOutputs::Holder(const std::filesystem::path& final, const EntryFacts& now) const {
    for (const Entry& entry : entries_) {
        if (entry.Facts.Identity == now.Identity) return entry.Tag;
    }
    // Where each spelling of a name has an identity of its own (FUSE), the
    // same size and time of change as an earlier output in the same folder,
    // under a name the folder does not list as given, is that output found
    // under another spelling. (A file of someone else's that matches both
    // and is found only by folding its name would be taken for it: refused,
    // never lost.)
    std::optional<std::optional<FileIdentity>> folder;  // asked once, when needed
    for (const Entry& entry : entries_) {
        if (entry.Facts.Size != now.Size || entry.Facts.ModifiedSeconds != now.ModifiedSeconds ||
            entry.Facts.ModifiedNanoseconds != now.ModifiedNanoseconds || entry.Name == final.filename()) {
            continue;
        }
        if (!folder) folder = IdentityOf(FolderOf(final));
        if (*folder && *folder == entry.Folder && !ListedAsGiven(final)) return entry.Tag;
    }
    return std::nullopt;
}

void RunOutputs::Add(const std::filesystem::path& final, const EntryFacts& facts, std::size_t tag) {
    entries_.push_back({IdentityOf(FolderOf(final)), final.filename(), facts, tag});
}

StagedOutput::StagedOutput(OutputStream stream, std::filesystem::path temporary, std::filesystem::path final,
                           std::optional<FileIdentity> replaces, SyncHandle sync)
    : stream_(std::move(stream)),
      temporary_(std::move(temporary)),
      final_(std::move(final)),
      replaces_(replaces),
      sync_(sync) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : stream_(std::move(other.stream_)),
      temporary_(std::exchange(other.temporary_, {})),
      final_(std::move(other.final_)),
      replaces_(other.replaces_),
      sync_(std::exchange(other.sync_, kNoSyncHandle)),
      run_(std::exchange(other.run_, nullptr)),
      tag_(other.tag_) {}

StagedOutput& StagedOutput::operator=(StagedOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        stream_ = std::move(other.stream_);
        temporary_ = std::exchange(other.temporary_, {});
        final_ = std::move(other.final_);
        replaces_ = other.replaces_;
        sync_ = std::exchange(other.sync_, kNoSyncHandle);
        run_ = std::exchange(other.run_, nullptr);
        tag_ = other.tag_;
    }
    return *this;
}

StagedOutput::~StagedOutput() { Discard(); }

bool StagedOutput::Commit(int& error) {
    if (temporary_.empty()) return true;
    const auto fail = [&](int reason) {
        error = reason;
        Discard();
        return false;
    };
    // On the medium before it takes the name: a stick pulled out after a
    // run that said "written" must hold the whole file, or the old one.
    if (int reason = 0; !SyncToMedium(sync_, reason)) return fail(reason);
    ReleaseSyncHandle(std::exchange(sync_, kNoSyncHandle));
    if (run_ != nullptr) {
        if (const auto now = EntryFactsOf(final_)) {
            if (const auto holder = run_->Holder(final_, *now)) {
                run_->Refused(*holder);
                return fail(EEXIST);
            }
        }
    }
    if (int reason = 0; !MoveIntoPlace(temporary_, final_, replaces_, reason)) return fail(reason);
    ForgetTemporary();
    temporary_.clear();
    if (run_ != nullptr) {
        if (const auto facts = EntryFactsOf(final_)) run_->Add(final_, *facts, tag_);
    }
    // The new name on the medium too. The file is in place by now, whatever
    // this says: a failure is reported (the run then fails), not undone.
    return SyncFolderOf(final_, error);
}

void StagedOutput::Discard() noexcept {
    stream_.Close();
    ReleaseSyncHandle(std::exchange(sync_, kNoSyncHandle));
    if (temporary_.empty()) return;
    RemoveTemporary(temporary_);
    temporary_.clear();
}

}  // namespace vorn
