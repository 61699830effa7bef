// FFmpeg's libraries are opened with dlopen when a file first needs them,
// by the sonames of the headers' ABI (FFmpeg 5.1).
#include "FfmpegLibraries.h"

#include <atomic>
#include <optional>

#include "Loader.h"

namespace vorn::resample {

namespace {

// Opens three shared libraries on first demand, gathers the FFmpeg functions into one table and
// keeps the result, good or bad, for the rest of the process. LoadFfmpegLibraries runs Load once
// through a local static and then answers from what it stored. A separate atomic flag records
// success, so that other code can ask about it without starting a load.
constexpr const char* kAvutil = "libavutil.so.57";
constexpr const char* kAvcodec = "libavcodec.so.59";
constexpr const char* kAvformat = "libavformat.so.59";

std::atomic<bool> loaded{false};

struct Loaded {
    std::optional<FfmpegLibraries> Table;
    std::string Error;
};

Loaded Load() {
    Loader loader;
    FfmpegLibraries table{};
    void* avutil = loader.Open(kAvutil);
    loader.Find(avutil, "av_malloc", table.AvMalloc);
    loader.Find(avutil, "av_freep", table.AvFreep);
    loader.Find(avutil, "av_frame_alloc", table.AvFrameAlloc);
    loader.Find(avutil, "av_frame_free", table.AvFrameFree);
    loader.Find(avutil, "av_frame_unref", table.AvFrameUnref);
    loader.Find(avutil, "av_log_set_level", table.AvLogSetLevel);
    loader.Find(avutil, "av_strerror", table.AvStrerror);
    void* avcodec = loader.Open(kAvcodec);
    loader.Find(avcodec, "avcodec_find_decoder", table.AvcodecFindDecoder);
    loader.Find(avcodec, "avcodec_alloc_context3", table.AvcodecAllocContext3);
    loader.Find(avcodec, "avcodec_parameters_to_context", table.AvcodecParametersToContext);
    loader.Find(avcodec, "avcodec_open2", table.AvcodecOpen2);
    loader.Find(avcodec, "avcodec_send_packet", table.AvcodecSendPacket);
    loader.Find(avcodec, "avcodec_receive_frame", table.AvcodecReceiveFrame);
    loader.Find(avcodec, "avcodec_free_context", table.AvcodecFreeContext);
    // The packet functions belong to libavcodec despite their av_ prefix; a lookup through the
    // libavutil handle would not find them.
    loader.Find(avcodec, "av_packet_alloc", table.AvPacketAlloc);
    loader.Find(avcodec, "av_packet_free", table.AvPacketFree);
    loader.Find(avcodec, "av_packet_unref", table.AvPacketUnref);
    void* avformat = loader.Open(kAvformat);
    loader.Find(avformat, "avformat_alloc_context", table.AvformatAllocContext);
    loader.Find(avformat, "avformat_open_input", table.AvformatOpenInput);
    loader.Find(avformat, "avformat_close_input", table.AvformatCloseInput);
    loader.Find(avformat, "av_find_input_format", table.AvFindInputFormat);
    loader.Find(avformat, "av_read_frame", table.AvReadFrame);
    loader.Find(avformat, "avio_alloc_context", table.AvioAllocContext);
    loader.Find(avformat, "avio_context_free", table.AvioContextFree);
    // The libraries stay loaded for the rest of the process.
    if (!loader.Error().empty()) return {std::nullopt, loader.Error()};
    // Must follow the error check: after a failed lookup this pointer could still be null.
    table.AvLogSetLevel(AV_LOG_QUIET);
    // Set only once the table is complete, so a partial load never reads as loaded.
    loaded = true;
    return {table, {}};
}

}  // namespace

// Every failed call fills why again from the stored reason, not just the first one. On success why
// is left as it was.
const FfmpegLibraries* LoadFfmpegLibraries(std::string& why) {
    static const Loaded result = Load();
    if (!result.Table) why = result.Error;
    return result.Table ? &*result.Table : nullptr;
}

// False before the first load and after a failed one; asking does not open anything.
bool FfmpegLibrariesLoaded() { return loaded; }

}  // namespace vorn::resample
