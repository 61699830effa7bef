// libFuzzer target: the fuzz bytes are a whole file given to --check. What
// the check calls ready must be exactly the header this converter writes for
// the data that follows it, so no crafted file can pass for a prompt.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "ConverterState.h"
#include "Readiness.h"

namespace {

void PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vorn::Readiness readiness =
        vorn::CheckReadiness(std::as_bytes(std::span(data, size < 44 ? size : 44)), size);
    if (readiness.Ready == readiness.Reason.empty()) {
        std::fprintf(stderr, "fuzz invariant broken: a verdict without its reason, or a reason with ready\n");
        std::abort();
    }
    if (!readiness.Ready) return 0;

    std::uint32_t dataSize;
    std::memcpy(&dataSize, data + 40, sizeof dataSize);
    std::uint8_t expected[vorn::kOutputHeaderSize] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                                                      'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0,
                                                      0x80, 0x3E, 0, 0, 0x80, 0x3E, 0, 0, 1, 0, 8, 0,
                                                      'd', 'a', 't', 'a', 0, 0, 0, 0};
    PutU32(expected + 4, dataSize + 36);
    PutU32(expected + 40, dataSize);
    const bool padded = dataSize % 2 == 1 && size == 44 + std::uint64_t{dataSize} + 1;
    if (std::memcmp(data, expected, sizeof expected) != 0 || (size != 44 + std::uint64_t{dataSize} && !padded)) {
        std::fprintf(stderr, "fuzz invariant broken: a file other than a converted prompt is called ready\n");
        std::abort();
    }
    return 0;
}
