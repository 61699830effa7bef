// libFuzzer target: the fuzz bytes are an input WAV file. Inspects them, then
// selects the output and converts, as the menu would, and checks what must
// hold whatever the bytes:
// - the pure inspection of the first 1024 bytes agrees with the command's;
// - the progress bar never gets a maximum below its minimum (the toolkit's
//   range error) and the log is never left half-written;
// - a run that ends without a notice or an escaped error leaves both
//   selections spent and an output of exactly the 44-byte header plus the
//   derived number of samples, starting with the prepared header;
// - only ConversionError escapes, and only with its one message.
// Sanitizers (ASan, UBSan) catch the rest.
//
// Files: the input and the output are two memory files (memfd) reused for
// every input and named through /proc/self/fd, so no file is created per
// input and nothing touches the disk.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Commands.h"
#include "Inspection.h"
#include "SampleMapping.h"

namespace {

// Declared lengths beyond the file are converted as silence; a run over a
// length more than this past what the file holds (up to 2 GiB of silence) adds
// nothing new but time, so such runs are left out. Inspection always runs.
constexpr std::uint64_t kMaxSilentRunBytes = 16 * 1024;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

class FuzzHost : public vorn::ConverterHost {
public:
    int Notices = 0;
    std::int32_t Min = 0, Max = 100;

    void ShowNotice(const vorn::Notice& notice) override {
        if (notice.Text.empty() || notice.Caption.empty()) Fail("empty notice");
        if (notice.Kind == vorn::NoticeKind::Error) ++Notices;
    }
    void ClearLog() override {}
    void AddLogLine(std::string_view line) override {
        if (line.empty()) Fail("empty log line");
    }
    void SetProgressMin(std::int32_t value) override { Min = value; }
    void SetProgressMax(std::int32_t value) override {
        if (value < Min) Fail("progress maximum below minimum (range error)");
        Max = value;
    }
    void SetProgressPosition(std::int32_t value) override {
        if (value < 0) Fail("negative progress position");
    }
};

int MemoryFile(const char* name) {
    const int fd = ::memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return fd;
}

std::filesystem::path FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Every ended run, stopped or not, must spend both selections and release both files.
bool HoldsAnything(const vorn::ConverterState& state) {
    return state.InputReady || state.OutputReady || state.InputFile || state.OutputFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int inputFd = MemoryFile("vorn-fuzz-input");
    static const int outputFd = MemoryFile("vorn-fuzz-output");

    if (::ftruncate(inputFd, 0) != 0) std::abort();
    if (size > 0 && ::pwrite(inputFd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();

    FuzzHost host;
    vorn::ConverterState state{};

    const vorn::Outcome inspected = vorn::InspectInput(state, FdPath(inputFd), host);
    const vorn::HeaderFacts facts = vorn::InspectHeader(
        std::as_bytes(std::span(data, std::min(size, vorn::kHeaderBufferSize))), size);
    if (inspected.Succeeded() != !facts.Rejection || inspected.Error != facts.Rejection) {
        Fail("the command and the pure inspection disagree");
    }
    if (state.InputReady != inspected.Succeeded()) Fail("ready flag and outcome disagree");
    if (state.InputReady && !state.InputFile.IsOpen()) Fail("ready input without a stream");
    if (!state.InputReady) return 0;
    if (state.DataStart != facts.DataStart || state.DataLength != facts.DataLength) Fail("data location differs");
    if (std::uint64_t{state.DataStart} > 512 + 8) Fail("data start beyond the tag search range");
    const std::uint64_t held = size > state.DataStart ? size - state.DataStart : 0;
    if (state.DataLength > held + kMaxSilentRunBytes) return 0;

    vorn::OpenOutput(state, FdPath(outputFd), host);
    if (!state.OutputReady) Fail("memory output file refused");
    const int noticesBefore = host.Notices;
    vorn::Outcome run;
    try {
        run = vorn::Convert(state, host);
    } catch (const vorn::ConversionError& error) {
        if (error.what() != vorn::kInvalidFloatMessage) Fail("unexpected error text");
        if (HoldsAnything(state)) Fail("stopped run left a stream");
        return 0;
    }
    if (HoldsAnything(state)) Fail("run left a stream");
    if (host.Notices != noticesBefore || !run.Succeeded()) Fail("a read or write of a memory file failed");
    const std::uint64_t heldFrames = held / vorn::BlockFormatFor(state.InputFormat.BitsPerSample, state.InputFormat.Channels)->FrameSize;
    if (run.MadeUpSamples != (state.OutputDataHeader.DataSize > heldFrames ? state.OutputDataHeader.DataSize - heldFrames : 0)) {
        Fail("made-up sample count differs from what the file lacks");
    }

    struct stat info {};
    if (::fstat(outputFd, &info) != 0) std::abort();
    const std::uint64_t expected = vorn::kOutputHeaderSize + std::uint64_t{state.OutputDataHeader.DataSize};
    if (static_cast<std::uint64_t>(info.st_size) != expected) Fail("output length differs from its header");
    unsigned char header[vorn::kOutputHeaderSize];
    if (::pread(outputFd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) std::abort();
    if (std::memcmp(header, &state.OutputRiffHeader, 12) != 0 || std::memcmp(header + 12, &state.OutputFormat, 24) != 0 ||
        std::memcmp(header + 36, &state.OutputDataHeader, 8) != 0) {
        Fail("output header differs from the prepared one");
    }
    return 0;
}
