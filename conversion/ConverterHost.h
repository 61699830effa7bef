// What the conversion commands need of their surroundings: notices, the log
// and the progress bar. The main window, the command-line converter and the
// tests each implement it. Choosing the files is the caller's business: the
// commands take the path.
#pragma once

#include <cstdint>
#include <string_view>

#include "Messages.h"

namespace vorn {

class ConverterHost {
public:
    virtual ~ConverterHost() = default;

    // A modal message with an OK button; returns when it has been dismissed.
    virtual void ShowNotice(const Notice& notice) = 0;

    virtual void ClearLog() = 0;
    virtual void AddLogLine(std::string_view line) = 0;

    virtual void SetProgressMin(std::int32_t value) = 0;
    virtual void SetProgressMax(std::int32_t value) = 0;
    virtual void SetProgressPosition(std::int32_t value) = 0;
};

}  // namespace vorn
