#include "ScriptedHost.h"

#include <stdexcept>

namespace vorn::test {

void ScriptedHost::ShowNotice(std::string_view text, std::string_view caption) {
    Notices.push_back({std::string(text), std::string(caption)});
    if (OnNotice) OnNotice(Notices.back());
}

// Like the window's bar: a maximum below the minimum is refused.
void ScriptedHost::SetProgressMin(std::int32_t value) {
    if (Max < value) throw std::range_error("progress range");
    Min = value;
    ProgressCalls.push_back("min " + std::to_string(value));
}

void ScriptedHost::SetProgressMax(std::int32_t value) {
    if (value < Min) throw std::range_error("progress range");
    Max = value;
    ProgressCalls.push_back("max " + std::to_string(value));
}

void ScriptedHost::SetProgressPosition(std::int32_t value) {
    Position = value;
    Positions.push_back(value);
    ProgressCalls.push_back("position " + std::to_string(value));
}

std::optional<std::filesystem::path> ScriptedHost::Next(std::deque<std::optional<std::filesystem::path>>& answers) {
    if (answers.empty()) throw std::logic_error("a dialog was shown that the test did not expect");
    auto answer = answers.front();
    answers.pop_front();
    return answer;
}

}  // namespace vorn::test
