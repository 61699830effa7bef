// The functions of FFmpeg's libavformat, libavcodec and libavutil that the
// second decoder calls, as one table, like AudioLibraries.h: on Linux they
// are loaded only when a file that libsndfile refused needs them.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include <string>

namespace vorn::resample {

struct FfmpegLibraries {
    decltype(&avformat_alloc_context) AvformatAllocContext;
    decltype(&avformat_open_input) AvformatOpenInput;
    decltype(&avformat_close_input) AvformatCloseInput;
    decltype(&av_find_input_format) AvFindInputFormat;
    decltype(&av_read_frame) AvReadFrame;
    decltype(&avio_alloc_context) AvioAllocContext;
    decltype(&avio_context_free) AvioContextFree;
    decltype(&avcodec_find_decoder) AvcodecFindDecoder;
    decltype(&avcodec_alloc_context3) AvcodecAllocContext3;
    decltype(&avcodec_parameters_to_context) AvcodecParametersToContext;
    decltype(&avcodec_open2) AvcodecOpen2;
    decltype(&avcodec_send_packet) AvcodecSendPacket;
    decltype(&avcodec_receive_frame) AvcodecReceiveFrame;
    decltype(&avcodec_free_context) AvcodecFreeContext;
    decltype(&av_packet_alloc) AvPacketAlloc;
    decltype(&av_packet_free) AvPacketFree;
    decltype(&av_packet_unref) AvPacketUnref;
    decltype(&av_malloc) AvMalloc;
    decltype(&av_freep) AvFreep;
    decltype(&av_frame_alloc) AvFrameAlloc;
    decltype(&av_frame_free) AvFrameFree;
    decltype(&av_frame_unref) AvFrameUnref;
    decltype(&av_log_set_level) AvLogSetLevel;
    decltype(&av_strerror) AvStrerror;
};

// The table, loaded by the first call; nullptr when a library or one of its
// functions is missing, with the system's reason in `why`. FFmpeg's own
// log is silenced once loaded: its reasons come back as error codes.
const FfmpegLibraries* LoadFfmpegLibraries(std::string& why);

// Whether this process has loaded them (the start-up of a WAV prompt must not).
bool FfmpegLibrariesLoaded();

}  // namespace vorn::resample
