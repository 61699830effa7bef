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

}  // namespace vorn::kernels
