// Outputs that cannot be created. Each ends in "File open error" with nothing
// hung, nothing created where it should not be, and the accepted input kept
// ready for a better choice. (A folder, a missing folder and a read-only
// folder as such are covered in tests/OutputSelectionTest.cpp.)
#include <filesystem>

#include "robustness/Fault.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

const Notice kOutputOpenError{"File open error", "Output WAV file error"};

// Starts each test with an accepted input of three samples, so a refusal can be checked for
// leaving that input usable.
class OutputFaultTest : public ConverterTest {
protected:
    void SetUp() override {
        Inspect(MonoWav(Int16Samples({-32768, 0, 32767})));
        ASSERT_TRUE(state.InputReady);
        host.Notices.clear();
    }

    // Clears the notices first, so a test can call this repeatedly, as the loops below do. The
    // whole list is compared, so a second notice fails the check just as a missing one does.
    void ExpectRefused(const fs::path& path) {
        host.Notices.clear();
        SelectOutputTo(path);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{kOutputOpenError}));
        EXPECT_FALSE(state.OutputReady);
        EXPECT_FALSE(state.OutputFile.IsOpen());
        EXPECT_TRUE(state.InputReady) << "a refused output must not spend the input";
    }

    // After the refusals, a good output still gets the whole conversion.
    void ExpectTheInputStillConverts() {
        // The last refusal's notice is still listed; without this the check for no notices would
        // fail.
        host.Notices.clear();
        SelectOutputTo(OutputPath());
        Convert(state, host);
        EXPECT_EQ(host.Notices, std::vector<Notice>{});
        // The samples -32768, 0 and 32767 become 0, 128 and 255: each is divided by 256, rounding
        // toward zero, then raised by 128, so 32767 gives 127 + 128.
        EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(3), {0, 128, 255}));
    }
};

TEST_F(OutputFaultTest, AFolderIsLeftAsItWas) {
    fs::create_directory(dir / "folder.wav");
    const Bytes kept = MonoWav(Bytes(100, 5));
    dir.Write("folder.wav/kept.wav", kept);
    ExpectRefused(dir / "folder.wav");
    EXPECT_TRUE(fs::is_directory(dir / "folder.wav"));
    EXPECT_EQ(ReadFile(dir / "folder.wav" / "kept.wav"), kept);
    ExpectTheInputStillConverts();
}

TEST_F(OutputFaultTest, NamesThatCannotBeCreatedAreRefused) {
    const auto file = dir.Write("file.wav", Bytes(10, 1));
    // An empty path, a path that uses a regular file as a folder, and a path below two missing
    // folders.
    for (const fs::path& name : {fs::path{}, file / "below-a-file.wav", dir / "missing" / "deeper" / "out.wav"}) {
        SCOPED_TRACE(name.string());
        ExpectRefused(name);
    }
    EXPECT_EQ(ReadFile(file), Bytes(10, 1));
    EXPECT_FALSE(fs::exists(dir / "missing"));
    ExpectTheInputStillConverts();
}

TEST_F(OutputFaultTest, LinksIntoNowhereAreRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    fs::create_directory(dir / "folder");
    // The link's target lies in a folder that does not exist, so opening through the link cannot
    // create the file.
    fs::create_symlink(dir / "missing" / "out.wav", dir / "into-missing.wav");
    fs::create_symlink(dir / "folder", dir / "to-folder.wav");
    for (const char* name : {"into-missing.wav", "to-folder.wav"}) {
        SCOPED_TRACE(name);
        ExpectRefused(dir / name);
    }
    EXPECT_FALSE(fs::exists(dir / "missing"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    ExpectTheInputStillConverts();
#endif
}

TEST_F(OutputFaultTest, AReadOnlyFileIsNeitherEmptiedNorReplaced) {
    if (PermissionsIgnored(dir.Path())) {
        GTEST_SKIP() << "permission bits do not apply to this process (running as root?): not testable here";
    }
    const Bytes kept = MonoWav(Bytes(3000, 9));
    const auto readOnly = dir.Write("read-only.wav", kept);
    // Set only after the file is written. Read permission stays, because ReadFile must still open
    // it for the comparison below.
    fs::permissions(readOnly, fs::perms::owner_read);
    ExpectRefused(readOnly);
    EXPECT_EQ(ReadFile(readOnly), kept);
    ExpectTheInputStillConverts();
}

#ifndef _WIN32
TEST_F(OutputFaultTest, AFifoWithoutAReaderIsRefusedWithoutWaitingForOne) {
    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // If opening the FIFO for writing blocks, TouchFifo briefly supplies the reader it waits for,
    // so the test can go on and fail.
    Watchdog watchdog(10, [&] { TouchFifo(fifo); });
    ExpectRefused(fifo);
    // Finish comes before the conversion, so the ten seconds cover the refusal only.
    EXPECT_FALSE(watchdog.Finish()) << "selecting a FIFO as output blocked until a reader came";
    ExpectTheInputStillConverts();
}
#endif

}  // namespace
}  // namespace vorn::test
