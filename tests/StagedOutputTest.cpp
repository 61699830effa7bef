// Outputs written beside their name and moved into place: what they replace,
// what they never replace, and what they carry over.
#include <cerrno>
#include <cstring>
#include <filesystem>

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
    };
    const Case cases[] = {
        {"a new name", false, false, true, true},
        {"an existing file, replace allowed", true, false, true, true},
        {"an existing file, replace not allowed (-n)", true, false, false, false},
        {"a file that appeared meanwhile, even with replace allowed", false, true, true, false},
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
        if (c.AppearsMeanwhile) dir.Write("out.wav", theirs);
        Stream stream = staged->TakeStream();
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

#ifndef _WIN32
// Writes `bytes` through a staged output of `path` and commits it.
bool WriteStaged(const fs::path& path, bool mayReplace, const Bytes& bytes, int& error) {
    auto staged = StagedOutput::Open(path, mayReplace, error);
    if (!staged) return false;
    Stream stream = staged->TakeStream();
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
