// The system's temporary file for the finish's kept signal (where the build
// has one: not in the browser).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "KeptSignal.h"

namespace vorn::resample {
namespace {

TEST(TemporaryFileTest, ReadsBackWhatWasWritten) {
    std::FILE* file = OpenUnnamedTemporaryFile();
    ASSERT_NE(file, nullptr);
    std::vector<float> written(300000);
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = static_cast<float>(i) * 0.5f;
    ASSERT_EQ(std::fwrite(written.data(), sizeof(float), written.size(), file), written.size());
    ASSERT_EQ(std::fflush(file), 0);
    ASSERT_EQ(std::fseek(file, 0, SEEK_SET), 0);
    std::vector<float> read(written.size() + 1);
    EXPECT_EQ(std::fread(read.data(), sizeof(float), read.size(), file), written.size());
    read.pop_back();
    EXPECT_EQ(read, written);
    EXPECT_EQ(std::fclose(file), 0);
}

}  // namespace
}  // namespace vorn::resample
