// The per-block kernels where the compiler targets no SSE2: nothing is
// mapped here, and the exact scalar path maps every frame.
#include "BlockKernels.h"

namespace vorn::kernels {

std::span<const Kernel> BuiltKernels() {
    static constexpr Kernel kExact[] = {Kernel::Exact};
    return kExact;
}

void UseKernel(Kernel) {}

std::size_t MapInt16Frames(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*) { return 0; }

std::size_t MapPlainFloatFrames(const std::uint8_t*, std::size_t, std::size_t, std::uint8_t*, std::size_t& beyond) {
    beyond = 0;
    return 0;
}

}  // namespace vorn::kernels
