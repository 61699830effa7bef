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
    const std::filesystem::path folder = final.has_parent_path() ? final.parent_path() : std::filesystem::path(".");
    return folder / (String(1, '.') + name + suffix);
}

StagedOutput::StagedOutput(Stream stream, std::filesystem::path temporary, std::filesystem::path final, bool replace)
    : stream_(std::move(stream)), temporary_(std::move(temporary)), final_(std::move(final)), replace_(replace) {}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : stream_(std::move(other.stream_)),
      temporary_(std::exchange(other.temporary_, {})),
      final_(std::move(other.final_)),
      replace_(other.replace_) {}

StagedOutput& StagedOutput::operator=(StagedOutput&& other) noexcept {
    if (this != &other) {
        Discard();
        stream_ = std::move(other.stream_);
        temporary_ = std::exchange(other.temporary_, {});
        final_ = std::move(other.final_);
        replace_ = other.replace_;
    }
    return *this;
}

StagedOutput::~StagedOutput() { Discard(); }

bool StagedOutput::Commit(int& error) {
    if (temporary_.empty()) return true;
    if (!MoveIntoPlace(temporary_, final_, replace_, error)) {
        Discard();
        return false;
    }
    ForgetTemporary();
    temporary_.clear();
    return true;
}

void StagedOutput::Discard() noexcept {
    stream_.Close();
    if (temporary_.empty()) return;
    RemoveTemporary(temporary_);
    temporary_.clear();
}

}  // namespace vorn
