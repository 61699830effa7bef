// The progress bar holds signed 32-bit values. Offsets beyond that range are
// scaled down by the smallest power of two that makes the whole run fit, so
// the bar never sees a value it would refuse.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vorn {

class ProgressScale {
public:
    ProgressScale(std::uint32_t dataStart, std::uint32_t dataLength) {
        const std::uint64_t end = std::uint64_t{dataStart} + dataLength;
        while ((end >> shift_) > kMax) ++shift_;
    }

    [[nodiscard]] std::int32_t operator()(std::uint64_t value) const {
        return static_cast<std::int32_t>(std::min<std::uint64_t>(value >> shift_, kMax));
    }

private:
    static constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
    unsigned shift_ = 0;
};

}  // namespace vorn
