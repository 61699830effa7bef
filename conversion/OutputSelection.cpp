#include "Commands.h"

namespace vorn {

namespace {

Outcome Refuse(ConverterState& state, ConverterHost& host, const Notice& notice, int systemError = 0) {
    state.OutputFile.Close();
    host.ShowNotice(notice);
    return {.Error = notice, .SystemError = systemError};
}

Outcome Accept(ConverterState& state, Stream stream, ConverterHost& host) {
    state.OutputFile = std::move(stream);
    host.AddLogLine("Output file opened successfully.");
    state.OutputReady = true;
    return {};
}

}  // namespace

Outcome OpenOutput(ConverterState& state, const std::filesystem::path& path, ConverterHost& host) {
    // A stream from an earlier selection is released before the new one opens.
    state.OutputFile.Close();
    state.OutputReady = false;

    // Opening for writing empties the file at once: never do that to the
    // recording that is about to be read.
    if (state.InputFile && state.InputFile.IsSameFileAs(path)) {
        return Refuse(state, host, notices::kSameAsInput);
    }
    Stream stream = Stream::OpenForWriting(path);
    if (!stream) return Refuse(state, host, notices::kOutputOpenError, Stream::LastOpenError());
    return Accept(state, std::move(stream), host);
}

Outcome OpenOutput(ConverterState& state, Stream stream, ConverterHost& host) {
    state.OutputFile.Close();
    state.OutputReady = false;
    return Accept(state, std::move(stream), host);
}

}  // namespace vorn
