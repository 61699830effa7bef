#include "BrowserFiles.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cerrno>

namespace vorn::web {

namespace {

// What the worker answers a read whose bytes it does not hold yet; any other
// negative answer means the File could not be read.
constexpr int kNotHeld = -1;

// Offsets travel as doubles: exact up to 2^53 bytes, beyond any File.
EM_JS(double, PageFileSize, (int file), { return Module.page.fileSize(file); });
EM_JS(int, PageFileRead, (int file, double offset, void* into, int count),
      { return Module.page.fileRead(file, offset, into, count); });
// The one import a run may be suspended in.
EM_ASYNC_JS(void, PageFileFetch, (int file, double offset, int count),
            { await Module.page.fileFetch(file, offset, count); });
EM_JS(void, PageSinkWrite, (int sink, double offset, const void* bytes, int count),
      { Module.page.sinkWrite(sink, offset, bytes, count); });
EM_JS(void, PageSinkClose, (int sink), { Module.page.sinkClose(sink); });

// The engine reads and writes at most a stream buffer at a time; the limit
// only keeps each call's count within an int.
constexpr std::size_t kLargestCall = 1 << 30;

}  // namespace

std::uint64_t BrowserFileSource::Size() { return static_cast<std::uint64_t>(PageFileSize(file_)); }

std::size_t BrowserFileSource::ReadAt(std::uint64_t offset, std::span<std::byte> into, int& error) {
    std::size_t done = 0;
    while (done < into.size()) {
        const int count = static_cast<int>(std::min(into.size() - done, kLargestCall));
        const auto at = static_cast<double>(offset + done);
        int got = PageFileRead(file_, at, into.data() + done, count);
        if (got == kNotHeld) {
            PageFileFetch(file_, at, count);
            got = PageFileRead(file_, at, into.data() + done, count);
        }
        if (got < 0) {
            // The File changed or went away since it was chosen.
            error = EIO;
            return done;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool BrowserSink::Write(std::span<const std::byte> bytes, int&) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t count = std::min(bytes.size() - done, kLargestCall);
        PageSinkWrite(sink_, static_cast<double>(position_), bytes.data() + done, static_cast<int>(count));
        position_ += count;
        done += count;
    }
    return true;
}

bool BrowserSink::SeekTo(std::uint64_t offset, int&) {
    position_ = offset;
    return true;
}

bool BrowserSink::Close(int&) {
    PageSinkClose(sink_);
    return true;
}

}  // namespace vorn::web
