// A ConverterHost that answers the file dialogs from a script and records
// everything the commands show.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ConverterHost.h"

namespace vorn::test {

struct Notice {
    std::string Text;
    std::string Caption;
    bool operator==(const Notice&) const = default;
};

class ScriptedHost : public ConverterHost {
public:
    // Answers for the next dialogs; nothing means the user cancels.
    std::deque<std::optional<std::filesystem::path>> InputAnswers;
    std::deque<std::optional<std::filesystem::path>> OutputAnswers;

    std::vector<Notice> Notices;
    std::vector<std::string> Log{""};  // the window's log starts with one empty line
    std::int32_t Min = 0, Max = 100, Position = 0;
    std::vector<std::int32_t> Positions;  // every position set, in order
    std::vector<std::string> ProgressCalls;  // "min 0", "position 0", "max 100", ...
    // Called while a notice is up, before it is dismissed.
    std::function<void(const Notice&)> OnNotice;

    std::optional<std::filesystem::path> AskInputFileName() override { return Next(InputAnswers); }
    std::optional<std::filesystem::path> AskOutputFileName() override { return Next(OutputAnswers); }
    void ShowNotice(std::string_view text, std::string_view caption) override;
    void ClearLog() override { Log.clear(); }
    void AddLogLine(std::string_view line) override { Log.emplace_back(line); }
    void SetProgressMin(std::int32_t value) override;
    void SetProgressMax(std::int32_t value) override;
    void SetProgressPosition(std::int32_t value) override;

private:
    static std::optional<std::filesystem::path> Next(std::deque<std::optional<std::filesystem::path>>& answers);
};

}  // namespace vorn::test
