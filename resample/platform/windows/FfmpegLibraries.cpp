// FFmpeg's DLLs are loaded from the program's own folder when a file first
// needs them: the programs do not import them, so a plain conversion never
// maps them. By full path, never through the search order, so that no DLL
// of the same name in the current folder or on PATH takes their place; each
// finds the ones it needs beside itself.
#include "FfmpegLibraries.h"

#include <windows.h>

#include <atomic>
#include <optional>

namespace vorn::resample {

namespace {

// The names the headers' ABI is built under (FFmpeg 5.1), in the order they
// need each other.
constexpr const wchar_t* kAvutil = L"avutil-57.dll";
constexpr const wchar_t* kSwresample = L"swresample-4.dll";
constexpr const wchar_t* kAvcodec = L"avcodec-59.dll";
constexpr const wchar_t* kAvformat = L"avformat-59.dll";

std::atomic<bool> loaded{false};

std::wstring ProgramFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);  // a long path: the name was cut short
    }
    path.erase(path.find_last_of(L"\\/") + 1);
    return path;
}

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

class Loader {
public:
    HMODULE Open(const wchar_t* name) {
        if (!error_.empty()) return nullptr;
        const std::wstring path = folder_ + name;
        HMODULE library = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (library == nullptr) Fail(Narrow(name));
        return library;
    }
    template <typename Function>
    void Find(HMODULE library, const char* name, Function& function) {
        if (library == nullptr || !error_.empty()) return;
        FARPROC symbol = GetProcAddress(library, name);
        if (symbol == nullptr) return Fail(name);
        function = reinterpret_cast<Function>(reinterpret_cast<void*>(symbol));
    }
    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

private:
    // The system's reason, as dlerror gives it on Linux: the name and why.
    void Fail(const std::string& name) {
        const DWORD code = GetLastError();
        char* text = nullptr;
        const DWORD length = FormatMessageA(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
        std::string reason = length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
        if (text != nullptr) LocalFree(text);
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) {
            reason.pop_back();
        }
        error_ = name + ": " + reason;
    }
    std::wstring folder_ = ProgramFolder();
    std::string error_;
};

struct Loaded {
    std::optional<FfmpegLibraries> Table;
    std::string Error;
};

Loaded Load() {
    Loader loader;
    FfmpegLibraries table{};
    HMODULE avutil = loader.Open(kAvutil);
    loader.Find(avutil, "av_malloc", table.AvMalloc);
    loader.Find(avutil, "av_freep", table.AvFreep);
    loader.Find(avutil, "av_frame_alloc", table.AvFrameAlloc);
    loader.Find(avutil, "av_frame_free", table.AvFrameFree);
    loader.Find(avutil, "av_frame_unref", table.AvFrameUnref);
    loader.Find(avutil, "av_log_set_level", table.AvLogSetLevel);
    loader.Find(avutil, "av_strerror", table.AvStrerror);
    loader.Open(kSwresample);
    HMODULE avcodec = loader.Open(kAvcodec);
    loader.Find(avcodec, "avcodec_find_decoder", table.AvcodecFindDecoder);
    loader.Find(avcodec, "avcodec_alloc_context3", table.AvcodecAllocContext3);
    loader.Find(avcodec, "avcodec_parameters_to_context", table.AvcodecParametersToContext);
    loader.Find(avcodec, "avcodec_open2", table.AvcodecOpen2);
    loader.Find(avcodec, "avcodec_send_packet", table.AvcodecSendPacket);
    loader.Find(avcodec, "avcodec_receive_frame", table.AvcodecReceiveFrame);
    loader.Find(avcodec, "avcodec_free_context", table.AvcodecFreeContext);
    loader.Find(avcodec, "av_packet_alloc", table.AvPacketAlloc);
    loader.Find(avcodec, "av_packet_free", table.AvPacketFree);
    loader.Find(avcodec, "av_packet_unref", table.AvPacketUnref);
    HMODULE avformat = loader.Open(kAvformat);
    loader.Find(avformat, "avformat_alloc_context", table.AvformatAllocContext);
    loader.Find(avformat, "avformat_open_input", table.AvformatOpenInput);
    loader.Find(avformat, "avformat_close_input", table.AvformatCloseInput);
    loader.Find(avformat, "av_find_input_format", table.AvFindInputFormat);
    loader.Find(avformat, "av_read_frame", table.AvReadFrame);
    loader.Find(avformat, "avio_alloc_context", table.AvioAllocContext);
    loader.Find(avformat, "avio_context_free", table.AvioContextFree);
    // The DLLs stay loaded for the rest of the process.
    if (!loader.Error().empty()) return {std::nullopt, loader.Error()};
    table.AvLogSetLevel(AV_LOG_QUIET);
    loaded = true;
    return {table, {}};
}

}  // namespace

const FfmpegLibraries* LoadFfmpegLibraries(std::string& why) {
    static const Loaded result = Load();
    if (!result.Table) why = result.Error;
    return result.Table ? &*result.Table : nullptr;
}

bool FfmpegLibrariesLoaded() { return loaded; }

}  // namespace vorn::resample
