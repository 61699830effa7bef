// Inputs that cannot be read, and inputs that change between inspection and
// the run. Each ends in the exact notice (or the exact output), with nothing
// hung, nothing leaked and nothing the user had lost.
#include <filesystem>
#include <functional>

#include "robustness/Fault.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

const Notice kInputOpenError{"File open error", "Input WAV file error"};

class InputFaultTest : public ConverterTest {
protected:
    // An accepted input is held, so a refused selection must also release it.
    void HoldAnAcceptedInput() {
        Inspect(MonoWav(Bytes(2000, 1)), "accepted.wav");
        ASSERT_TRUE(state.InputReady);
        host.Notices.clear();
        host.ProgressCalls.clear();
        logBefore = host.Log;
    }

    // Selects `path` as input and checks the refusal: the notice and nothing
    // else, the earlier input released, the log as it was, and a run refused.
    void ExpectRefused(const fs::path& path) {
        InspectPath(path);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{kInputOpenError}));
        EXPECT_FALSE(state.InputReady);
        EXPECT_FALSE(state.InputFile.IsOpen());
        EXPECT_EQ(host.Log, logBefore);
        EXPECT_TRUE(host.ProgressCalls.empty());
        host.Notices.clear();
        Convert(state, host);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{"Input file not open.", "Input WAV file error"}}));
    }

    std::vector<std::string> logBefore;
};

TEST_F(InputFaultTest, ADirectoryIsRefused) {
    fs::create_directory(dir / "folder.wav");
    dir.Write("folder.wav/inside.wav", MonoWav(Bytes(100, 5)));
    HoldAnAcceptedInput();
    ExpectRefused(dir / "folder.wav");
    EXPECT_EQ(ReadFile(dir / "folder.wav" / "inside.wav"), MonoWav(Bytes(100, 5)));
}

TEST_F(InputFaultTest, LinksThatLeadNowhereUsableAreRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links need privileges on Windows";
#else
    fs::create_directory(dir / "folder");
    fs::create_symlink(dir / "missing.wav", dir / "broken.wav");
    fs::create_symlink(dir / "loop-b.wav", dir / "loop-a.wav");
    fs::create_symlink(dir / "loop-a.wav", dir / "loop-b.wav");
    fs::create_symlink(dir / "folder", dir / "to-folder.wav");
    for (const char* name : {"broken.wav", "loop-a.wav", "to-folder.wav"}) {
        SCOPED_TRACE(name);
        host = ScriptedHost{};
        HoldAnAcceptedInput();
        ExpectRefused(dir / name);
    }
    EXPECT_TRUE(fs::is_symlink(dir / "broken.wav"));
    EXPECT_FALSE(fs::exists(dir / "missing.wav"));  // nothing was created behind the link
#endif
}

TEST_F(InputFaultTest, NamesThatAreNoFileAreRefused) {
    const auto file = dir.Write("file.wav", MonoWav(Bytes(100, 5)));
    for (const fs::path& name : {fs::path{}, file / "below-a-file.wav", dir / "missing" / "in.wav"}) {
        SCOPED_TRACE(name.string());
        host = ScriptedHost{};
        HoldAnAcceptedInput();
        ExpectRefused(name);
    }
}

TEST_F(InputFaultTest, AFileWithoutReadPermissionIsRefused) {
    if (PermissionsIgnored(dir.Path())) {
        GTEST_SKIP() << "permission bits do not apply to this process (running as root?): not testable here";
    }
    const Bytes recording = MonoWav(Bytes(3000, 9));
    const auto locked = dir.Write("locked.wav", recording);
    fs::permissions(locked, fs::perms::owner_write);
    HoldAnAcceptedInput();
    ExpectRefused(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadFile(locked), recording);
}

#ifndef _WIN32
TEST_F(InputFaultTest, AFifoIsRefusedWithoutWaitingForAWriter) {
    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    HoldAnAcceptedInput();
    Watchdog watchdog(10, [&] { TouchFifo(fifo); });
    ExpectRefused(fifo);
    EXPECT_FALSE(watchdog.Finish()) << "selecting a FIFO blocked until a writer came";
}

TEST_F(InputFaultTest, AFifoWhoseWriterNeverWritesIsRefusedWithoutReadingIt) {
    const auto fifo = dir / "fifo.wav";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both ends held by the test: opening succeeds at once, and a read would
    // wait forever for data that never comes.
    int holder = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    HoldAnAcceptedInput();
    {
        Watchdog watchdog(10, [&] { ::close(std::exchange(holder, -1)); });
        ExpectRefused(fifo);
        EXPECT_FALSE(watchdog.Finish()) << "selecting a FIFO blocked on reading it";
    }
    if (holder >= 0) ::close(holder);
}
#endif

class VanishingInputTest : public ConverterTest {
protected:
    static constexpr std::size_t kSamples = 3000;  // three blocks: 1024, 1024, 952 bytes
    void SetUp() override {
        Inspect(MakeWav([] {
            WavLayout layout;
            layout.Samples = Ramp16(kSamples);
            return layout;
        }()));
        SelectOutputTo(OutputPath());
        ASSERT_TRUE(state.InputReady && state.OutputReady);
    }
    void ConvertExpecting(const Bytes& samples) {
        Convert(state, host);
        EXPECT_EQ(host.Notices, std::vector<Notice>{});
        ExpectSpent(state);
        EXPECT_EQ(ReadFile(OutputPath()), Concat(ExpectedHeader(kSamples), samples));
    }
};

TEST_F(VanishingInputTest, AnInputDeletedAfterSelectionIsStillConvertedWhole) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not delete a file that is open";
#else
    // The open stream keeps the file's data until it is closed.
    fs::remove(dir / "input.wav");
    ConvertExpecting(MapRamp16(kSamples));
    EXPECT_FALSE(fs::exists(dir / "input.wav"));
#endif
}

TEST_F(VanishingInputTest, AnInputReplacedAfterSelectionIsConvertedFromTheFileThatWasInspected) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows does not delete a file that is open";
#else
    fs::remove(dir / "input.wav");
    dir.Write("input.wav", MonoWav(Bytes(8000, 0x7F)));
    ConvertExpecting(MapRamp16(kSamples));
#endif
}

TEST_F(VanishingInputTest, AnInputEmptiedAfterSelectionGivesSilenceOfTheDerivedLength) {
    fs::resize_file(dir / "input.wav", 0);  // even the header is gone
    ConvertExpecting(Bytes(kSamples, 128));
}

TEST_F(VanishingInputTest, AnInputCutInsideASampleAfterSelectionKeepsTheWholeSamplesBeforeIt) {
    // The file ends one byte into sample 700: samples 0..699 stay, the rest
    // is silence, and the half sample is never looked at.
    fs::resize_file(dir / "input.wav", 44 + 2 * 700 + 1);
    Bytes expected = MapRamp16(700);
    expected.resize(kSamples, 128);
    ConvertExpecting(expected);
}

TEST_F(VanishingInputTest, AnInputThatGrowsAfterSelectionGivesTheInspectedLength) {
    {
        std::FILE* f = std::fopen((dir / "input.wav").string().c_str(), "ab");
        ASSERT_NE(f, nullptr);
        const Bytes more(50000, 0x7F);
        std::fwrite(more.data(), 1, more.size(), f);
        std::fclose(f);
    }
    ConvertExpecting(MapRamp16(kSamples));
}

}  // namespace
}  // namespace vorn::test
