// Linked as usual, where FFmpeg's libraries come with the program (the DLLs
// beside it on Windows).
#include "FfmpegLibraries.h"

namespace vorn::resample {

namespace {

// Hands out one process-wide table of FFmpeg function pointers. Their addresses are already
// resolved when the program loads, so there is no failure path: the caller's error string stays
// untouched and the returned pointer is never null. Building the table also turns FFmpeg's logging
// off, so the log is quiet before a caller can reach a function through the table.
const FfmpegLibraries* Table() {
    static const FfmpegLibraries table = [] {
        // Part of the static's initialiser, so it runs once even if several threads arrive
        // together. A level set later through AvLogSetLevel is not reset by another load.
        av_log_set_level(AV_LOG_QUIET);
        // By name, as the dlopen side finds them.
        return FfmpegLibraries{
            .AvformatAllocContext = &avformat_alloc_context,
            .AvformatOpenInput = &avformat_open_input,
            .AvformatCloseInput = &avformat_close_input,
            .AvFindInputFormat = &av_find_input_format,
            .AvReadFrame = &av_read_frame,
            .AvioAllocContext = &avio_alloc_context,
            .AvioContextFree = &avio_context_free,
            .AvcodecFindDecoder = &avcodec_find_decoder,
            .AvcodecAllocContext3 = &avcodec_alloc_context3,
            .AvcodecParametersToContext = &avcodec_parameters_to_context,
            .AvcodecOpen2 = &avcodec_open2,
            .AvcodecSendPacket = &avcodec_send_packet,
            .AvcodecReceiveFrame = &avcodec_receive_frame,
            .AvcodecFreeContext = &avcodec_free_context,
            .AvPacketAlloc = &av_packet_alloc,
            .AvPacketFree = &av_packet_free,
            .AvPacketUnref = &av_packet_unref,
            .AvMalloc = &av_malloc,
            .AvFreep = &av_freep,
            .AvFrameAlloc = &av_frame_alloc,
            .AvFrameFree = &av_frame_free,
            .AvFrameUnref = &av_frame_unref,
            .AvLogSetLevel = &av_log_set_level,
            .AvStrerror = &av_strerror,
        };
    }();
    return &table;
}

}  // namespace

const FfmpegLibraries* LoadFfmpegLibraries(std::string&) { return Table(); }

// True even before the first LoadFfmpegLibraries call, so it does not tell whether the log level
// has been set yet.
bool FfmpegLibrariesLoaded() { return true; }

}  // namespace vorn::resample
