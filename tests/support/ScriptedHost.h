// A ConverterHost that records everything the commands show.
#pragma once

#include <cstdint>
#include <functional>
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
    std::vector<Notice> Notices;
    std::vector<std::string> Log{""};  // the window's log starts with one empty line
    std::int32_t Min = 0, Max = 100, Position = 0;
    std::vector<std::int32_t> Positions;  // every position set, in order
    std::vector<std::string> ProgressCalls;  // "min 0", "position 0", "max 100", ...
    // Called while a notice is up, before it is dismissed.
    std::function<void(const Notice&)> OnNotice;

    void ShowNotice(const vorn::Notice& notice) override;
    void ClearLog() override { Log.clear(); }
    void AddLogLine(std::string_view line) override { Log.emplace_back(line); }
    void SetProgressMin(std::int32_t value) override;
    void SetProgressMax(std::int32_t value) override;
    void SetProgressPosition(std::int32_t value) override;
};

}  // namespace vorn::test
