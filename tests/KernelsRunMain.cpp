// The conversion tests' main. With --kernels-run it runs the block kernel
// tests (all of them unless a filter is given), says which kernels they
// covered and fails when a kernel this build holds and this CPU runs was not
// covered: a test log says what it tested, and a machine that runs AVX2 does
// not pass having tested less.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "kernels/BlockKernels.h"

namespace {

using vorn::kernels::Kernel;

constexpr std::string_view kKernelSuite = "Kernels/ConvertBlockOnEveryKernel";

// Whether every test of the kernel suite ran on `kernel` and passed.
bool Covered(Kernel kernel) {
    const std::string suffix = std::string("/") + vorn::kernels::KernelName(kernel);
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    int passed = 0;
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const testing::TestSuite& suite = *unit.GetTestSuite(i);
        if (suite.name() != kKernelSuite) continue;
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const testing::TestInfo& test = *suite.GetTestInfo(j);
            if (!std::string_view(test.name()).ends_with(suffix)) continue;
            if (!test.should_run() || !test.result()->Passed()) return false;
            ++passed;
        }
    }
    return passed > 0;
}

void PrintList(const char* what, const std::string& kernels) {
    if (!kernels.empty()) std::printf("%s:%s\n", what, kernels.c_str());
}

// Prints the kernels covered and those left out, and why; false when a
// kernel this CPU runs was left out.
bool ReportKernelsRun() {
    std::string run, cpuCannot, uncovered, notBuilt;
    for (const Kernel kernel : vorn::kernels::BuiltKernels()) {
        const std::string name = std::string(" ") + vorn::kernels::KernelName(kernel);
        if (Covered(kernel)) {
            run += name;
        } else {
            (vorn::kernels::CpuRuns(kernel) ? uncovered : cpuCannot) += name;
        }
    }
    for (const Kernel kernel : {Kernel::Avx2, Kernel::Sse2, Kernel::Exact}) {
        const auto built = vorn::kernels::BuiltKernels();
        if (vorn::kernels::CpuRuns(kernel) && std::find(built.begin(), built.end(), kernel) == built.end()) {
            notBuilt += std::string(" ") + vorn::kernels::KernelName(kernel);
        }
    }
    std::printf("kernels run:%s\n", run.empty() ? " none" : run.c_str());
    PrintList("kernels built that this CPU cannot run, not tested", cpuCannot);
    PrintList("kernels this CPU runs that this build does not hold", notBuilt);
    PrintList("FAILED: kernels this CPU runs whose tests did not all run and pass", uncovered);
    return uncovered.empty() && !run.empty();
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    bool kernelsRun = false;
    for (int i = 1; i < argc; ++i) kernelsRun |= std::string_view(argv[i]) == "--kernels-run";
    if (kernelsRun && GTEST_FLAG_GET(filter) == "*") GTEST_FLAG_SET(filter, std::string(kKernelSuite) + ".*");
    const int result = RUN_ALL_TESTS();
    if (!kernelsRun) return result;
    const bool covered = ReportKernelsRun();
    return result == 0 && covered ? 0 : 1;
}
