/*
 * Records notices and progress calls in order of arrival for tests to compare, and throws when a
 * new limit would put the minimum above the maximum.
 */
#include "ScriptedHost.h"

#include <stdexcept>

namespace vorn::test {

void ScriptedHost::ShowNotice(const vorn::Notice& notice) {
    Notices.push_back({std::string(notice.Text), std::string(notice.Caption)});
    // Stored before the callback runs, so the callback already finds this notice last in the list.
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

}  // namespace vorn::test
