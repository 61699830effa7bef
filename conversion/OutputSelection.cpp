#include "Commands.h"

namespace vorn {

namespace {

constexpr std::string_view kFileOpenError = "File open error";
constexpr std::string_view kSameAsInput = "Output file must differ from the input file.";

}  // namespace

void SelectOutput(ConverterState& state, ConverterHost& host) {
    const auto name = host.AskOutputFileName();
    if (!name) return;  // cancelled: nothing changes

    // A stream from an earlier selection is released before the new one opens.
    state.OutputFile.Close();
    state.OutputReady = false;

    // Opening for writing empties the file at once: never do that to the
    // recording that is about to be read.
    if (state.InputFile && state.InputFile.IsSameFileAs(*name)) {
        host.ShowNotice(kSameAsInput, kOutputErrorCaption);
        return;
    }

    state.OutputFile = Stream::OpenForWriting(*name);
    if (!state.OutputFile) {
        host.ShowNotice(kFileOpenError, kOutputErrorCaption);
        return;
    }
    host.AddLogLine("Output file opened successfully.");
    state.OutputReady = true;
}

}  // namespace vorn
