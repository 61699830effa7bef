// Outputs written beside their name and moved into place: what they replace,
// what they never replace, and what they carry over.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FileSystem.h"
#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

std::size_t FilesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(StagedOutputTest, ReplacesOnlyWhatItMayReplace) {
    TempDir dir;
    const Bytes mine{1, 2, 3};
    struct Case {
        const char* What;
        bool ExistsBefore;      // a file stands under the name when staged
        bool AppearsMeanwhile;  // a file appears there before the commit
        bool MayReplace;
        bool Committed;
        bool GoesMeanwhile = false;  // the file there at staging is removed before the commit
    };
    const Case cases[] = {
        {"a new name", false, false, true, true},
        {"an existing file, replace allowed", true, false, true, true},
        {"an existing file, replace not allowed (-n)", true, false, false, false},
        {"a file that appeared meanwhile, even with replace allowed", false, true, true, false},
        // Deleted and made anew (an editor saving, another program): another
        // file, which the user has not agreed to lose.
        {"a file replaced meanwhile, even with replace allowed", true, true, true, false, true},
        {"a file removed meanwhile: nothing is lost", true, false, true, true, true},
        {"a file removed meanwhile, replace not allowed", true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const fs::path path = dir / "out.wav";
        fs::remove(path);
        const Bytes theirs{9, 9};
        if (c.ExistsBefore) dir.Write("out.wav", theirs);
        int error = 0;
        auto staged = StagedOutput::Open(path, c.MayReplace, error);
        ASSERT_TRUE(staged.has_value()) << error;
        EXPECT_TRUE(staged->IsPending());
        if (c.GoesMeanwhile) fs::remove(path);
        if (c.AppearsMeanwhile) {
            // A new file, not the old one rewritten: another identity even
            // where the system hands the freed inode number out again.
            const auto keep = dir.Write("holds-the-inode.wav", theirs);
            dir.Write("out.wav", theirs);
            fs::remove(keep);
        }
        OutputStream stream = staged->TakeStream();
        ASSERT_TRUE(stream.Write(mine.data(), mine.size()));
        ASSERT_TRUE(stream.Close());
        EXPECT_EQ(staged->Commit(error), c.Committed);
        if (!c.Committed) {
            EXPECT_EQ(error, EEXIST);
        }
        EXPECT_EQ(ReadFile(path), c.Committed ? mine : theirs);
        EXPECT_EQ(FilesIn(dir.Path()), 1u) << "the staged file is gone either way";
    }
}

// An output of a run is never replaced by another output of the same run,
// whatever name leads to it: on exFAT, FAT, NTFS or APFS É.wav and é.wav are
// one file, here a second name (a hard link) of the same file stands for it.
TEST(StagedOutputTest, NeverReplacesAnOutputOfTheSameRun) {
    TempDir dir;
    RunOutputs run;
    int error = 0;
    auto first = StagedOutput::Open(dir / "first.wav", true, error);
    ASSERT_TRUE(first.has_value()) << error;
    first->BelongsTo(run, 7);
    {
        OutputStream stream = first->TakeStream();
        ASSERT_TRUE(stream.Write("\x01", 1));
        ASSERT_TRUE(stream.Close());
    }
    ASSERT_TRUE(first->Commit(error)) << error;
    EXPECT_EQ(run.TakeRefusal(), std::nullopt);
    std::error_code linked;
    fs::create_hard_link(dir / "first.wav", dir / "second.wav", linked);
    if (linked) GTEST_SKIP() << "no hard links here: " << linked.message();

    // Allowed to replace what stands there, as far as the plan knew.
    auto second = StagedOutput::Open(dir / "second.wav", true, error);
    ASSERT_TRUE(second.has_value()) << error;
    second->BelongsTo(run, 8);
    {
        OutputStream stream = second->TakeStream();
        ASSERT_TRUE(stream.Write("\x02", 1));
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_FALSE(second->Commit(error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(run.TakeRefusal(), std::optional<std::size_t>(7));
    EXPECT_EQ(run.TakeRefusal(), std::nullopt) << "told once";
    EXPECT_EQ(ReadFile(dir / "first.wav"), Bytes{1});
    EXPECT_EQ(FilesIn(dir.Path()), 2u) << "the staged file is gone";

    // Outside the run the same replacement is the user's wish.
    auto other = StagedOutput::Open(dir / "second.wav", true, error);
    ASSERT_TRUE(other.has_value()) << error;
    {
        OutputStream stream = other->TakeStream();
        ASSERT_TRUE(stream.Write("\x03", 1));
        ASSERT_TRUE(stream.Close());
    }
    EXPECT_TRUE(other->Commit(error)) << error;
    EXPECT_EQ(ReadFile(dir / "second.wav"), Bytes{3});
}

// Where each spelling of a name has its own inode number (FUSE), the same
// size and time under a name the folder lists otherwise is the run's output.
TEST(StagedOutputTest, RunOutputsKnowAnOutputUnderAnotherSpelling) {
    TempDir dir;
    const auto written = dir.Write("Prompt.wav", {1, 2});
    const auto facts = EntryFactsOf(written);
    ASSERT_TRUE(facts.has_value());
    RunOutputs run;
    run.Add(written, *facts, 3);
    EXPECT_EQ(run.Holder(written, *facts), std::optional<std::size_t>(3));
    EntryFacts otherSpelling = *facts;
    otherSpelling.Identity.File += 1;
    // "prompt.wav" is not listed (this file system keeps case apart): found
    // by folding on one that does, so the run's output.
    EXPECT_EQ(run.Holder(dir / "prompt.wav", otherSpelling), std::optional<std::size_t>(3));
    // A file listed under its own name is another file, however alike.
    const auto alike = dir.Write("alike.wav", {1, 2});
    EXPECT_EQ(run.Holder(alike, otherSpelling), std::nullopt);
    EntryFacts changed = otherSpelling;
    changed.Size += 1;
    EXPECT_EQ(run.Holder(dir / "prompt.wav", changed), std::nullopt);
}

#ifndef _WIN32
// Writes `bytes` through a staged output of `path` and commits it.
bool WriteStaged(const fs::path& path, bool mayReplace, const Bytes& bytes, int& error) {
    auto staged = StagedOutput::Open(path, mayReplace, error);
    if (!staged) return false;
    OutputStream stream = staged->TakeStream();
    if (!stream.Write(bytes.data(), bytes.size()) || !stream.Close()) return false;
    return staged->Commit(error);
}

// Legal names up to the 255-byte limit: the staged name is cut to fit.
TEST(StagedOutputTest, TakesNamesUpToTheLimit) {
    TempDir dir;
    for (const std::size_t length : {std::size_t{245}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        std::string name(length - 4, 'n');
        name += ".wav";
        // A multi-byte character where the cut falls is not split.
        name.replace(240, 2, "\xC3\xBC");
        int error = 0;
        EXPECT_TRUE(WriteStaged(dir / name, true, {4, 5}, error)) << std::strerror(error);
        EXPECT_EQ(ReadFile(dir / name), (Bytes{4, 5}));
        EXPECT_LE(StagingName(dir / name, ".01234567").filename().native().size(), 255u);
    }
}

// Replacing a file never hands on setuid or setgid; the owner stays where
// the process may keep it (root may).
TEST(StagedOutputTest, KeepsTheOwnerButNeverSetuid) {
    TempDir dir;
    const auto path = dir.Write("out.wav", {1});
    ASSERT_EQ(::chmod(path.c_str(), 06755), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    int error = 0;
    ASSERT_TRUE(WriteStaged(path, true, {2}, error)) << std::strerror(error);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0755u);
    if (root) {
        EXPECT_EQ(info.st_uid, 65534u);
        EXPECT_EQ(info.st_gid, 65534u);
    }
}
#endif

}  // namespace
}  // namespace vorn::test
