#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "Stream.h"
#include "support/FailingSource.h"
#include "support/WavFixture.h"

namespace vorn::test {
namespace {

std::string Text(std::span<const std::byte> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// An input cannot be written to, nor an output read: each type has only its
// own direction's operations.
template <typename S>
concept Reads = requires(S& s, char* into) {
    s.ReadSpan(0u, 1u);
    s.Read(into, 1u);
};
template <typename S>
concept Writes = requires(S& s, const char* from) {
    s.Write(from, 1u);
    s.WriteSpace(1u);
};
static_assert(Reads<InputStream> && !Writes<InputStream>);
static_assert(Writes<OutputStream> && !Reads<OutputStream>);

// The resampling mode writes its header, the sound, and the header again at
// the start: the last write must land there, and the seek must not lose what
// was still buffered.
TEST(StreamTest, ASeekAfterAWriteWritesOverTheStart) {
    TempDir dir;
    const auto path = dir.Path() / "patched.wav";
    OutputStream stream = OutputStream::OpenForWriting(path);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream.Write("RIFF", 4));
    ASSERT_TRUE(stream.Write("data", 4));
    ASSERT_TRUE(stream.SeekTo(0));
    ASSERT_TRUE(stream.Write("WAVE", 4));
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(Text(ReadFile(path)), "WAVEdata");
}

// Spans of a file and of memory: whatever lies in [offset, offset + count),
// cut at the end, and nothing beyond it.
struct SpanCase {
    std::uint64_t Offset;
    std::size_t Count;
    std::string Expected;
};

TEST(StreamTest, ReadSpansHandOutTheBytesAtTheirOffset) {
    const std::string content = "0123456789abcdef";
    const Bytes bytes(content.begin(), content.end());
    const SpanCase cases[] = {
        {0, 4, "0123"},               // the start
        {10, 6, "abcdef"},            // up to the very end
        {12, 100, "cdef"},            // cut at the end
        {16, 4, ""},                  // at the end
        {40, 4, ""},                  // beyond it
        {3, 0, ""},                   // nothing asked
        {2, 3, "234"},                // back before the last span
    };
    TempDir dir;
    InputStream file = InputStream::OpenForReading(dir.Write("in.bin", bytes));
    InputStream memory = InputStream::Reading(std::make_unique<MemorySource>(bytes));
    ASSERT_TRUE(file && memory);
    for (const SpanCase& c : cases) {
        SCOPED_TRACE(c.Offset);
        EXPECT_EQ(Text(file.ReadSpan(c.Offset, c.Count)), c.Expected);
        EXPECT_EQ(Text(memory.ReadSpan(c.Offset, c.Count)), c.Expected);
    }
    EXPECT_FALSE(file.HasError() || memory.HasError());
}

// Memory is handed out where it lies: two spans of the same bytes are the
// same bytes, not copies.
TEST(StreamTest, MemoryIsReadInPlace) {
    InputStream memory = InputStream::Reading(std::make_unique<MemorySource>(Bytes(100, 7)));
    const auto first = memory.ReadSpan(10, 20);
    EXPECT_EQ(memory.ReadSpan(10, 20).data(), first.data());
    EXPECT_EQ(memory.ReadSpan(20, 5).data(), first.data() + 10);
}

// A file changed after it was read ahead is seen as it is now once the
// buffer has been discarded (the run after an inspection).
TEST(StreamTest, DiscardingTheReadBufferShowsTheFileAsItIsNow) {
    TempDir dir;
    const auto path = dir.Write("in.bin", Bytes{'a', 'b', 'c', 'd'});
    InputStream stream = InputStream::OpenForReading(path);
    EXPECT_EQ(Text(stream.ReadSpan(0, 4)), "abcd");
    dir.Write("in.bin", Bytes{'w', 'x', 'y', 'z', '!'});
    stream.DiscardReadBuffer();
    EXPECT_EQ(Text(stream.ReadSpan(0, 8)), "wxyz!");
}

// A read that runs into a failure delivers what came before it and reports
// the system's reason; Read stops there too.
TEST(StreamTest, AFailedReadKeepsWhatCameBeforeIt) {
    const std::string content = "0123456789";
    InputStream spans = FailingSource::Open(Bytes(content.begin(), content.end()), 6);
    EXPECT_EQ(Text(spans.ReadSpan(2, 3)), "234");
    EXPECT_FALSE(spans.HasError());  // the read ahead stopped short of the failure
    EXPECT_EQ(Text(spans.ReadSpan(4, 4)), "45");
    EXPECT_EQ(spans.LastError(), EIO);

    InputStream copies = FailingSource::Open(Bytes(content.begin(), content.end()), 6);
    std::array<char, 8> buffer{};
    ASSERT_TRUE(copies.SeekTo(1));
    EXPECT_EQ(copies.Read(buffer.data(), buffer.size()), 5u);
    EXPECT_EQ(std::string(buffer.data(), 5), "12345");
    EXPECT_EQ(copies.LastError(), EIO);
}

// Writes gathered in the buffer, written into it in place, and larger than
// it, reach the sink in order and whole.
TEST(StreamTest, WritesReachTheSinkInOrder) {
    auto bytes = std::make_shared<std::vector<std::byte>>();
    OutputStream stream = OutputStream::Writing(std::make_unique<MemorySink>(bytes));
    std::string expected;
    ASSERT_TRUE(stream.Write("head", 4));
    expected += "head";
    for (int round = 0; round < 3; ++round) {
        // Three quarters of the buffer each: the second one makes it flush.
        const std::size_t count = OutputStream::kSpanLimit / 4 * 3;
        const auto space = stream.WriteSpace(count);
        ASSERT_EQ(space.size(), count);
        std::memset(space.data(), 'a' + round, count);
        stream.Commit(count);
        expected += std::string(count, static_cast<char>('a' + round));
    }
    const std::string large(OutputStream::kSpanLimit + 3, 'L');
    ASSERT_TRUE(stream.Write(large.data(), large.size()));
    expected += large;
    ASSERT_TRUE(stream.Write("tail", 4));
    expected += "tail";
    ASSERT_TRUE(stream.Close());
    EXPECT_EQ(Text(*bytes), expected);
}

// A sink that fails stays failed: nothing written after a lost buffer may
// look written, and closing reports it.
TEST(StreamTest, AFailedWriteIsKept) {
    class FullSink final : public ByteSink {
    public:
        bool Write(std::span<const std::byte>, int& error) override {
            error = ENOSPC;
            return false;
        }
        bool SeekTo(std::uint64_t, int&) override { return true; }
        bool Close(int&) override { return true; }
    };
    OutputStream stream = OutputStream::Writing(std::make_unique<FullSink>());
    ASSERT_TRUE(stream.Write("x", 1));  // buffered: nothing failed yet
    EXPECT_FALSE(stream.SeekTo(0));     // the buffer goes out first, and fails
    EXPECT_EQ(stream.LastError(), ENOSPC);
    EXPECT_FALSE(stream.Write("y", 1));
    EXPECT_TRUE(stream.WriteSpace(1).empty());
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(stream.LastError(), ENOSPC);
}

}  // namespace
}  // namespace vorn::test
