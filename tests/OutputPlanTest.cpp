// The one output plan of every front end, over a file system described in
// the test: which files exist and which names lead to one file.
#include <gtest/gtest.h>

#include <map>

#include "OutputPlan.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;
using Decision = OutputPlan::Decision;

// Names are already absolute; two names with one number are one file (a
// link, a bind mount, or a file system that folds case below our notice).
class FakeFiles : public FileOracle {
public:
    std::map<fs::path, std::uint64_t> Files;
    std::optional<FileIdentity> Identity(const fs::path& path) const override {
        const auto found = Files.find(path);
        if (found == Files.end()) return std::nullopt;
        return FileIdentity{1, found->second};
    }
    bool Exists(const fs::path& path) const override { return Files.contains(path); }
    fs::path Absolute(const fs::path& path) const override { return path; }
};

struct Expect {
    Decision Do;
    std::size_t Earlier = 0;
};

struct Case {
    const char* What;
    std::vector<OutputJob> Jobs;
    bool NoClobber;
    std::vector<Expect> Plan;
};

TEST(OutputPlanTest, DecidesEveryOutputBeforeAnythingRuns) {
    FakeFiles files;
    files.Files = {{"/a/x.wav", 1}, {"/b/x.wav", 2}, {"/out/old.wav", 3}, {"/a/link.wav", 1},
                   {"/d1/Prompt.wav", 4}, {"/d2/prompt.wav", 5}, {"/In.wav", 6}};
    const Case cases[] = {
        {"separate outputs", {{"/a/x.wav", "/out/x.wav"}, {"/b/x.wav", "/out/y.wav"}}, false,
         {{Decision::Convert}, {Decision::Convert}}},
        {"two inputs, one output: the second is refused",
         {{"/a/x.wav", "/out/x.wav"}, {"/b/x.wav", "/out/x.wav"}}, false,
         {{Decision::Convert}, {Decision::OutputTaken, 0}}},
        {"the same input twice (a link to it, too) is converted once",
         {{"/a/x.wav", "/out/x.wav"}, {"/a/link.wav", "/out/x.wav"}}, false,
         {{Decision::Convert}, {Decision::Repeat, 0}}},
        {"outputs that differ only in case are one output",
         {{"/d1/Prompt.wav", "/out/Prompt.wav"}, {"/d2/prompt.wav", "/out/prompt.wav"}}, false,
         {{Decision::Convert}, {Decision::OutputTaken, 0}}},
        {"an output that is an input, later in the batch",
         {{"/b/x.wav", "/a/x.wav"}, {"/a/x.wav", "/out/z.wav"}}, false,
         {{Decision::SameAsInput}, {Decision::Convert}}},
        {"an output that is its own input by another spelling of case",
         {{"/In.wav", "/IN.WAV"}}, false, {{Decision::SameAsInput}}},
        {"an output that is an input through a link", {{"/a/x.wav", "/a/link.wav"}}, false,
         {{Decision::SameAsInput}}},
        {"no-clobber leaves an existing output alone, and only that one",
         {{"/a/x.wav", "/out/old.wav"}, {"/b/x.wav", "/out/new.wav"}}, true,
         {{Decision::OutputExists}, {Decision::Convert}}},
        {"a refused job takes no output from a later one",
         {{"/a/x.wav", "/b/x.wav"}, {"/b/x.wav", "/out/q.wav"}, {"/d1/Prompt.wav", "/b/x.wav"}}, false,
         {{Decision::SameAsInput}, {Decision::Convert}, {Decision::SameAsInput}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<OutputPlan> plan = PlanOutputs(c.Jobs, c.NoClobber, files);
        ASSERT_EQ(plan.size(), c.Plan.size());
        for (std::size_t i = 0; i < plan.size(); ++i) {
            EXPECT_EQ(plan[i].Do, c.Plan[i].Do) << "job " << i;
            if (plan[i].Do == Decision::OutputTaken || plan[i].Do == Decision::Repeat) {
                EXPECT_EQ(plan[i].Earlier, c.Plan[i].Earlier) << "job " << i;
            }
        }
    }
}

// Whether an output existed when planned decides whether its run may replace
// it: a file that appears there meanwhile is never replaced.
TEST(OutputPlanTest, RecordsWhichOutputsExisted) {
    FakeFiles files;
    files.Files = {{"/in.wav", 1}, {"/out/old.wav", 2}};
    const std::vector<OutputJob> jobs{{"/in.wav", "/out/old.wav"}, {"/in2.wav", "/out/new.wav"}};
    const auto plan = PlanOutputs(jobs, false, files);
    EXPECT_TRUE(plan[0].OutputExisted);
    EXPECT_FALSE(plan[1].OutputExisted);
}

// In a folder of outputs each output takes its input's name, as a WAV file.
TEST(OutputPlanTest, OutputNamesInAFolderAreWavNames) {
    const struct {
        const char* Input;
        const char* Output;
    } cases[] = {
        {"in/id.wav", "id.wav"},
        {"in/ID.WAV", "ID.WAV"},         // kept as it is, case and all
        {"in/id.Wave", "id.Wave"},
        {"in/phone.mp3", "phone.wav"},    // a recording in the resampling mode
        {"in/take.2.flac", "take.2.wav"}, // only the last extension
        {"in/noextension", "noextension"},
        {"in/.hidden", ".hidden"},        // a dot file has no extension
    };
    for (const auto& c : cases) EXPECT_EQ(OutputFileName(c.Input), fs::path(c.Output)) << c.Input;
}

}  // namespace
}  // namespace vorn
