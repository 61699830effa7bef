/*
 * Carries bytes between the engine and a ByteSource or ByteSink through one buffer per stream,
 * allocated on first use. On the input side Read copies out of ReadSpan, which takes bytes from
 * the source's own memory if it offers a view, else from a window of the source kept in the
 * buffer. On the output side small writes gather in the buffer, counted by pending_, until Flush
 * passes them to the sink. Once error_ is set, an output accepts no more bytes, while an input may
 * still be read.
 */
#include "Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "LibraryShim.h"

namespace vorn {

namespace {

// One per thread, so that opens running in parallel do not overwrite each other's reason.
thread_local int lastOpenError = 0;

}  // namespace

// ---- What both directions share ----

StreamBuffer::StreamBuffer(StreamBuffer&& other) noexcept
    : buffer_(std::move(other.buffer_)), error_(std::exchange(other.error_, 0)) {}

// The buffer moves with its contents, so the derived operators must also take over the window or
// pending_ that describes them.
StreamBuffer& StreamBuffer::operator=(StreamBuffer&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    error_ = std::exchange(other.error_, 0);
    return *this;
}

int StreamBuffer::LastOpenError() noexcept { return lastOpenError; }
void StreamBuffer::SetLastOpenError(int error) noexcept { lastOpenError = error; }

// Some failures come without a reason (a source that fails without a system
// call); the error still has to count as one.
void StreamBuffer::Fail(int error) noexcept { error_ = error != 0 ? error : EIO; }

std::byte* StreamBuffer::Buffer() {
    if (!buffer_) buffer_ = MakeUniqueForOverwrite<std::byte[]>(kSpanLimit);
    return buffer_.get();
}

// ---- Input ----

InputStream::InputStream(InputStream&& other) noexcept
    : StreamBuffer(std::move(other)),
      source_(std::move(other.source_)),
      windowStart_(std::exchange(other.windowStart_, 0)),
      windowLength_(std::exchange(other.windowLength_, 0)),
      windowError_(std::exchange(other.windowError_, 0)),
      position_(std::exchange(other.position_, 0)) {}

InputStream& InputStream::operator=(InputStream&& other) noexcept {
    if (this != &other) {
        Close();
        StreamBuffer::operator=(std::move(other));
        source_ = std::move(other.source_);
        windowStart_ = std::exchange(other.windowStart_, 0);
        windowLength_ = std::exchange(other.windowLength_, 0);
        windowError_ = std::exchange(other.windowError_, 0);
        position_ = std::exchange(other.position_, 0);
    }
    return *this;
}

InputStream InputStream::Reading(std::unique_ptr<ByteSource> source) {
    // Clears the reason an earlier failed open on this thread may have left.
    lastOpenError = 0;
    InputStream stream;
    stream.source_ = std::move(source);
    return stream;
}

std::uint64_t InputStream::Size() { return source_ ? source_->Size() : 0; }

std::span<const std::byte> InputStream::ReadSpan(std::uint64_t offset, std::size_t count) {
    if (!source_) return {};
    count = std::min(count, kSpanLimit);
    // Bytes in memory already are handed out where they lie.
    if (const auto view = source_->View(offset, count)) return *view;
    // Refills when the offset lies before the window, past its end, or has too few bytes after it.
    // With 65536 bytes held from 0, a request for 1000 at 65000 finds only 536 and reads anew from
    // 65000. The first test must come first: it keeps the unsigned subtractions from wrapping.
    if (offset < windowStart_ || offset - windowStart_ > windowLength_ ||
        windowLength_ - (offset - windowStart_) < count) {
        // Read ahead as far as the buffer goes: the next spans are most
        // likely the ones that follow.
        windowStart_ = offset;
        windowError_ = 0;
        windowLength_ = source_->ReadAt(offset, std::span<std::byte>(Buffer(), kSpanLimit), windowError_);
    }
    const std::size_t start = static_cast<std::size_t>(offset - windowStart_);
    const auto span = std::span<const std::byte>(buffer_.get() + start, std::min(count, windowLength_ - start));
    // A failure beyond the bytes asked for is not theirs: it counts only for
    // a span it cut short.
    if (span.size() < count && windowError_ != 0) Fail(windowError_);
    return span;
}

// Only notes the position: the source is not asked, so an offset past its end is not refused here.
bool InputStream::SeekTo(std::uint64_t offset) {
    if (!source_) return false;
    position_ = offset;
    return true;
}

std::size_t InputStream::Read(void* buffer, std::size_t count) {
    auto* into = static_cast<std::byte*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // A span is capped at kSpanLimit, so 150000 bytes take three rounds: 65536, 65536 and
        // 18928.
        const std::size_t wanted = std::min(count - done, kSpanLimit);
        const auto span = ReadSpan(position_, wanted);
        // An empty span may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!span.empty()) std::memcpy(into + done, span.data(), span.size());
        done += span.size();
        position_ += span.size();
        if (span.size() < wanted || HasError()) break;
    }
    return done;
}

bool InputStream::IsSameFileAs(const std::filesystem::path& name) const {
    return source_ && source_->IsSameFileAs(name);
}

void InputStream::Close() noexcept {
    source_.reset();
    buffer_.reset();
    windowStart_ = 0;
    windowLength_ = 0;
    windowError_ = 0;
    position_ = 0;
}

// ---- Output ----

OutputStream::OutputStream(OutputStream&& other) noexcept
    : StreamBuffer(std::move(other)),
      sink_(std::move(other.sink_)),
      pending_(std::exchange(other.pending_, 0)) {}

OutputStream& OutputStream::operator=(OutputStream&& other) noexcept {
    if (this != &other) {
        // Writes out what the old sink still had waiting, but the result is dropped and error_
        // replaced; call Close first where that outcome matters.
        Close();
        StreamBuffer::operator=(std::move(other));
        sink_ = std::move(other.sink_);
        pending_ = std::exchange(other.pending_, 0);
    }
    return *this;
}

OutputStream OutputStream::Writing(std::unique_ptr<ByteSink> sink) {
    lastOpenError = 0;
    OutputStream stream;
    stream.sink_ = std::move(sink);
    return stream;
}

bool OutputStream::SeekTo(std::uint64_t offset) {
    // Waiting bytes belong at the old position, so they must go out before the sink moves.
    if (!sink_ || !Flush()) return false;
    int error = 0;
    if (sink_->SeekTo(offset, error)) return true;
    Fail(error);
    return false;
}

// With 60000 bytes waiting, a request for 8000 exceeds the 5536 left, so the buffer is flushed and
// the space starts at 0. pending_ grows only in Commit; a second call before that hands out the
// same space again.
std::span<std::byte> OutputStream::WriteSpace(std::size_t count) {
    if (!sink_ || error_ != 0 || count > kSpanLimit) return {};
    if (kSpanLimit - pending_ < count && !Flush()) return {};
    return std::span<std::byte>(Buffer() + pending_, count);
}

bool OutputStream::Write(const void* buffer, std::size_t count) {
    if (!sink_ || error_ != 0) return false;
    // Nothing to write (an empty span may carry no pointer at all).
    if (count == 0) return true;
    const auto* bytes = static_cast<const std::byte*>(buffer);
    if (count > kSpanLimit) {
        // Larger than the buffer: straight to the sink, after what waits.
        int error = 0;
        if (Flush() && sink_->Write(std::span<const std::byte>(bytes, count), error)) return true;
        if (error != 0) Fail(error);
        return false;
    }
    const auto space = WriteSpace(count);
    // The count is at least 1 here, so an empty span means the flush failed.
    if (space.empty()) return false;
    std::memcpy(space.data(), bytes, count);
    Commit(count);
    return true;
}

bool OutputStream::Flush() {
    if (pending_ == 0) return error_ == 0;
    int error = 0;
    const bool ok = error_ == 0 && sink_->Write(std::span<const std::byte>(buffer_.get(), pending_), error);
    // Emptied even on failure; error_ then makes later flushes return false.
    pending_ = 0;
    if (!ok && error_ == 0) Fail(error);
    return ok;
}

bool OutputStream::Close() noexcept {
    bool ok = true;
    if (sink_) {
        int error = 0;
        ok = Flush();
        // The sink is closed even after a failed flush, whose error is the one kept. A second
        // Close finds no sink and returns true, so the first result is the one to check.
        if (!sink_->Close(error)) {
            if (ok) Fail(error);
            ok = false;
        }
    }
    sink_.reset();
    buffer_.reset();
    pending_ = 0;
    return ok;
}

}  // namespace vorn
