// libFuzzer target: the fuzz bytes are an input WAV file. Inspects them, then
// selects the output and converts, as the menu would, and checks what must
// hold whatever the bytes:
// - the pure inspection of the first 1024 bytes agrees with the command's;
// - the progress bar never gets a maximum below its minimum (the toolkit's
//   range error) and the log is never left half-written;
// - a run that ends without a notice leaves both selections spent and an
//   output of exactly the 44-byte header plus the derived number of samples,
//   starting with the prepared header, which the readiness check calls ready;
// - a run stopped by a float it cannot map leaves both selections spent and
//   no output at all;
// - nothing escapes as an exception.
// Sanitizers (ASan, UBSan) catch the rest.
//
// Files: the input is read in place from the fuzz bytes (a memory source);
// the output is staged and moved into place as for any user, in a folder of
// its own on tmpfs (/dev/shm) where there is one.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "Commands.h"
#include "Inspection.h"
#include "Readiness.h"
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

// A folder of this process's own, removed when it exits.
struct OutputFolder {
    std::filesystem::path Path;
    OutputFolder() {
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        Path = base / ("vorn-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Path);
    }
    ~OutputFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(Path, ignored);
    }
};

// Every ended run, stopped or not, must spend both selections and release both files.
bool HoldsAnything(const vorn::ConverterState& state) {
    return state.InputReady || state.OutputReady || state.InputFile || state.OutputFile;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OutputFolder folder;
    static const std::filesystem::path output = folder.Path / "output.wav";

    FuzzHost host;
    vorn::ConverterState state{};

    const vorn::Outcome inspected = vorn::InspectInput(
        state, vorn::InputStream::Reading(std::make_unique<vorn::MemorySource>(std::span(data, size))), host);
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

    std::filesystem::remove(output);
    vorn::OpenOutput(state, output, host);
    if (!state.OutputReady) Fail("output file refused");
    const int noticesBefore = host.Notices;
    const vorn::Outcome run = vorn::Convert(state, host);
    if (HoldsAnything(state)) Fail("run left a stream");
    if (run.Error == vorn::notices::kInvalidFloat) {
        if (std::filesystem::exists(output)) Fail("stopped run left an output");
        return 0;
    }
    if (host.Notices != noticesBefore || !run.Succeeded()) Fail("a read or write of a memory file failed");
    const std::uint64_t heldFrames = held / vorn::BlockFormatFor(state.InputFormat.BitsPerSample, state.InputFormat.Channels)->FrameSize;
    if (run.MadeUpSamples != (state.OutputDataHeader.DataSize > heldFrames ? state.OutputDataHeader.DataSize - heldFrames : 0)) {
        Fail("made-up sample count differs from what the file lacks");
    }

    const std::uint64_t expected = vorn::kOutputHeaderSize + std::uint64_t{state.OutputDataHeader.DataSize};
    if (std::filesystem::file_size(output) != expected) Fail("output length differs from its header");
    unsigned char header[vorn::kOutputHeaderSize];
    std::FILE* written = std::fopen(output.c_str(), "rb");
    if (written == nullptr || std::fread(header, 1, sizeof header, written) != sizeof header) std::abort();
    std::fclose(written);
    if (std::memcmp(header, &state.OutputRiffHeader, 12) != 0 || std::memcmp(header + 12, &state.OutputFormat, 24) != 0 ||
        std::memcmp(header + 36, &state.OutputDataHeader, 8) != 0) {
        Fail("output header differs from the prepared one");
    }
    if (!vorn::CheckReadinessOf(output).Ready) Fail("a converted output is not ready");
    return 0;
}
