#include <filesystem>
#include <fstream>

#include "support/ConverterTest.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;

class OutputSelectionTest : public ConverterTest {};

// The file is staged beside its name at once (so what cannot be written is
// refused now), but an existing file is neither emptied nor replaced until a
// run ends complete: choosing the wrong file and never converting costs
// nothing.
TEST_F(OutputSelectionTest, StagesTheFileAtOnceAndAddsALogLine) {
    const auto existing = dir.Write("existing.wav", Bytes(5000, 7));
    SelectOutputTo(existing);
    EXPECT_TRUE(state.OutputReady);
    EXPECT_TRUE(state.OutputFile.IsOpen());
    EXPECT_TRUE(state.OutputStage.IsPending());
    EXPECT_EQ(ReadFile(existing), Bytes(5000, 7));
    EXPECT_EQ(host.Log, (std::vector<std::string>{"", "Output file opened successfully."}));
    EXPECT_TRUE(host.Notices.empty());
}

TEST_F(OutputSelectionTest, RefusesWhatCannotBeCreated) {
    const auto readOnly = dir / "read-only";
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    const bool isRoot = fs::exists(readOnly) && [&] {
        // Also true on Windows, where the read-only flag does not guard a folder.
        return std::ofstream(readOnly / "probe", std::ios::binary).is_open();
    }();
    std::vector<fs::path> names{dir / "missing" / "out.wav", dir.Path()};
    if (!isRoot) names.push_back(readOnly / "out.wav");
    for (const auto& name : names) {
        SCOPED_TRACE(name.string());
        host = ScriptedHost{};
        state.OutputReady = true;
        SelectOutputTo(name);
        EXPECT_EQ(host.Notices, (std::vector<Notice>{{"File open error", "Output WAV file error"}}));
        EXPECT_FALSE(state.OutputReady);
        EXPECT_FALSE(state.OutputFile.IsOpen());
    }
}

TEST_F(OutputSelectionTest, NeverEmptiesTheInputBeingConverted) {
    const Bytes recording = MonoWav(Bytes(3000, 9));
    Inspect(recording);
    ASSERT_TRUE(state.InputReady);
    fs::create_hard_link(dir / "input.wav", dir / "linked.wav");
    std::vector<fs::path> names{dir / "input.wav", dir / "." / "input.wav", dir / "linked.wav"};
    // Windows builds of the C++ library cannot make symbolic links.
    std::error_code noSymlinks;
    fs::create_symlink(dir / "input.wav", dir / "symlink.wav", noSymlinks);
    if (!noSymlinks) names.push_back(dir / "symlink.wav");
    for (const auto& name : names) {
        SCOPED_TRACE(name.string());
        host = ScriptedHost{};
        SelectOutputTo(name);
        EXPECT_EQ(host.Notices,
                  (std::vector<Notice>{{"Output file must differ from the input file.", "Output WAV file error"}}));
        EXPECT_FALSE(state.OutputReady);
        EXPECT_EQ(ReadFile(dir / "input.wav"), recording);
        EXPECT_TRUE(state.InputReady);
    }
}

TEST_F(OutputSelectionTest, EitherOrderLeavesBothReady) {
    SelectOutputTo(OutputPath());
    Inspect(MakeWav(WavLayout{}));
    EXPECT_TRUE(state.OutputReady);
    EXPECT_TRUE(state.InputReady);
    // Inspection cleared the log.
    EXPECT_EQ(host.Log.front(), "Chunk size: 16");
    EXPECT_EQ(host.Log.back(), "Input file opened successfully.");
}

}  // namespace
}  // namespace vorn::test
