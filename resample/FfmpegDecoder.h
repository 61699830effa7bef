// The second decoder: the phone's and the messenger's recordings that
// libsndfile does not read (AAC and ALAC in MP4, M4A, 3GP and MOV; Opus and
// Vorbis in WebM and Matroska; AMR), decoded by FFmpeg's libavformat and
// libavcodec through our own stream. Only those containers are ever opened:
// FFmpeg neither probes the file against its other demuxers nor opens any
// file or address of its own. The libraries are loaded when a file first
// needs them; a build or machine without them reads all the rest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Stages.h"
#include "Stream.h"

namespace vorn::resample {

class FfmpegDecoder {
public:
    FfmpegDecoder();
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;
    ~FfmpegDecoder();

    // Whether the libraries load; their reason when not (or that the build
    // has none).
    static bool Available(std::string& why);
    // The extensions of the files this machine's libraries read, as users
    // know them ("m4a", "webm", ...); empty without the libraries. Loads them.
    static std::vector<std::string> Extensions();
    // The names of the kinds of file that the extensions stand for, for a
    // build or machine that lacks them ("AAC", "ALAC", "Opus in WebM", ...).
    static std::vector<std::string> KindsMissing();

    // Whether the stream's first bytes are one of the containers this
    // decoder opens; does not load the libraries.
    static bool Recognises(InputStream& stream);

    // Nothing when FFmpeg takes the open `stream` (read from its first byte)
    // and has decoded its first sound, otherwise why not.
    std::optional<std::string> Open(InputStream& stream);

    [[nodiscard]] int Rate() const noexcept;
    [[nodiscard]] int Channels() const noexcept;
    // The frames the container says it holds once priming and padding are
    // taken off; nothing when it does not say.
    [[nodiscard]] std::optional<std::int64_t> Frames() const noexcept;
    // "AAC in MP4", and the codec alone ("AAC", "HE-AAC", "ALAC", "Opus").
    [[nodiscard]] std::string Description() const;
    [[nodiscard]] std::string Codec() const;
    [[nodiscard]] std::vector<Speaker> Layout() const;

    // Up to `count` interleaved float frames; 0 at the end and after an error.
    std::int64_t ReadFrames(float* frames, std::int64_t count);
    // The reason the demuxer or the decoder stopped on, rather than at the end.
    [[nodiscard]] std::optional<std::string> DecodeError() const;
    // Whether the demuxer asked for bytes beyond the end of the file while
    // reading the sound.
    [[nodiscard]] bool ReachedEnd() const noexcept;
    // The container's length where the file ended before it (cut short);
    // nothing otherwise.
    [[nodiscard]] std::optional<std::int64_t> DeclaredFrames() const noexcept;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace vorn::resample
