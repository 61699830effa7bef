#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "Stream.h"

namespace vorn {
namespace {

// A stream that was written and is then read again (the resampling mode
// patches its header this way) must really be positioned in between: stdio
// forbids input straight after output, and a seek skipped as "already there"
// would read nothing or stale bytes.
TEST(StreamTest, ASeekAfterAWriteReallyMovesTheStream) {
    Stream stream = Stream::Adopt(std::tmpfile());
    ASSERT_TRUE(stream);
    const std::array<char, 4> written{'R', 'I', 'F', 'F'};
    ASSERT_TRUE(stream.Write(written.data(), written.size()));

    ASSERT_TRUE(stream.SeekTo(0));
    std::array<char, 4> read{};
    EXPECT_EQ(stream.Read(read.data(), read.size()), read.size());
    EXPECT_EQ(read, written);

    // Written over at the start, as a header patched at the end of a run;
    // the seek after the write must not be skipped either.
    ASSERT_TRUE(stream.SeekTo(0));
    ASSERT_TRUE(stream.Write("WAVE", 4));
    ASSERT_TRUE(stream.SeekTo(0));
    EXPECT_EQ(stream.Read(read.data(), read.size()), read.size());
    EXPECT_EQ(std::string(read.data(), read.size()), "WAVE");
}

}  // namespace
}  // namespace vorn
