// What every build shares of the kernels: their names, what the CPU runs,
// and which of the built ones are taken.
#include <array>
#include <utility>

#include "BlockKernels.h"

namespace vorn::kernels {

const char* KernelName(Kernel kernel) {
    switch (kernel) {
        case Kernel::Avx2: return "Avx2";
        case Kernel::Sse2: return "Sse2";
        case Kernel::Exact: return "Exact";
    }
    return "?";
}

bool CpuRuns(Kernel kernel) {
#if defined(__x86_64__) || defined(__i386__)
    // Every x86_64 CPU has SSE2, not every i686 one; most have AVX2 and FMA
    // (every one with AVX2 but a few VIA models). Asked perhaps before the
    // runtime's own constructor has filled in the answers.
    __builtin_cpu_init();
    static const bool sse2 = __builtin_cpu_supports("sse2");
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    switch (kernel) {
        case Kernel::Avx2: return avx2;
        case Kernel::Sse2: return sse2;
        case Kernel::Exact: return true;
    }
    return false;
#else
    return kernel == Kernel::Exact;
#endif
}

std::span<const Kernel> AvailableKernels() {
    static const auto available = [] {
        std::pair<std::array<Kernel, 3>, std::size_t> list{};
        for (const Kernel kernel : BuiltKernels()) {
            if (CpuRuns(kernel)) list.first[list.second++] = kernel;
        }
        return list;
    }();
    return {available.first.data(), available.second};
}

}  // namespace vorn::kernels
