// Which output each input of a run goes to, decided once for every front end
// before anything is converted: no output may be an input of the run (it
// would be replaced before or after it is read), no two inputs may write one
// output (the first would be lost), and an existing output is left alone
// when asked. Names that differ only in letter case count as one name, since
// Windows and FAT or exFAT media take them for one file.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "FileSystem.h"

namespace vorn {

struct OutputJob {
    std::filesystem::path Input;
    std::filesystem::path Output;
};

// What the plan needs to know of the file system; the real one by default.
class FileOracle {
public:
    virtual ~FileOracle() = default;
    virtual std::optional<FileIdentity> Identity(const std::filesystem::path& path) const { return IdentityOf(path); }
    virtual bool Exists(const std::filesystem::path& path) const { return vorn::Exists(path); }
    // The path from the root, for comparing names; the path itself if the
    // working folder cannot be told.
    virtual std::filesystem::path Absolute(const std::filesystem::path& path) const;
};

struct OutputPlan {
    enum class Decision {
        Convert,
        Repeat,        // the same input as an earlier job: converted once, no failure
        SameAsInput,   // its output is an input of the run
        OutputTaken,   // an earlier job writes the same output
        OutputExists,  // the output exists and must be left alone
    };
    Decision Do = Decision::Convert;
    std::size_t Earlier = 0;      // the job of Repeat and OutputTaken
    bool OutputExisted = false;   // something stood under the output's name when planned
};

// The name an input's output takes in a folder of outputs: the input's own,
// with ".wav" in place of another extension (a resampled "id.mp3" becomes
// "id.wav", not WAV data under an MP3 name). ".wav" and ".wave" in any case
// stay, and so does a name without an extension.
std::filesystem::path OutputFileName(const std::filesystem::path& input);

std::vector<OutputPlan> PlanOutputs(std::span<const OutputJob> jobs, bool noClobber,
                                    const FileOracle& files = FileOracle());

}  // namespace vorn
