#include <cerrno>

#include "Commands.h"

namespace vorn {

namespace {

Outcome Refuse(ConverterHost& host, const Notice& notice, int systemError = 0) {
    host.ShowNotice(notice);
    return {.Error = notice, .SystemError = systemError};
}

}  // namespace

Outcome OpenOutput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host,
                   bool mayReplace) {
    // An output from an earlier selection is released, and its staged file
    // removed, before the new one is made.
    state.OutputFile.Close();
    state.OutputStage.Discard();
    state.OutputReady = false;

    if (path.empty()) return Refuse(host, notices::kOutputOpenError, ENOENT);
    // Never stage over the recording that is about to be read.
    if (state.InputFile && state.InputFile.IsSameFileAs(path)) {
        return Refuse(host, notices::kSameAsInput);
    }
    int error = 0;
    auto staged = StagedOutput::Open(path, mayReplace, error);
    if (!staged) return Refuse(host, notices::kOutputOpenError, error);
    state.OutputFile = staged->TakeStream();
    state.OutputStage = std::move(*staged);
    host.AddLogLine(loglines::kOutputOpened);
    state.OutputReady = true;
    return {};
}

Outcome OpenOutput(ConverterState& state, OutputStream output, ConverterHost& host) {
    state.OutputFile.Close();
    state.OutputStage.Discard();
    state.OutputReady = false;
    if (!output) return Refuse(host, notices::kOutputOpenError, OutputStream::LastOpenError());
    state.OutputFile = std::move(output);
    state.OutputStage = StagedOutput{};
    host.AddLogLine(loglines::kOutputOpened);
    state.OutputReady = true;
    return {};
}

}  // namespace vorn
