// A build without FFmpeg's headers: the files only FFmpeg reads are refused
// with libsndfile's reason, and --help names them as missing.
#include "FfmpegDecoder.h"

#include "ResampleMessages.h"

namespace vorn::resample {

// Fills the decoder's interface without decoding anything. Available and Open give the same
// refusal text, Recognises claims no stream, and the stream queries answer with zero, empty or no
// value.
struct FfmpegDecoder::State {};

// make_unique needs a complete type, so State is defined above even though it holds nothing.
FfmpegDecoder::FfmpegDecoder() : state_(std::make_unique<State>()) {}
FfmpegDecoder::~FfmpegDecoder() = default;

bool FfmpegDecoder::Available(std::string& why) {
    why = std::string(kNotInThisBuildFfmpeg);
    return false;
}
std::vector<std::string> FfmpegDecoder::Extensions() { return {}; }
std::vector<std::string> FfmpegDecoder::KindsMissing() { return {std::string(kKindsFfmpegReads)}; }
bool FfmpegDecoder::Recognises(InputStream&) { return false; }
std::optional<std::string> FfmpegDecoder::Open(InputStream&) { return std::string(kNotInThisBuildFfmpeg); }
int FfmpegDecoder::Rate() const noexcept { return 0; }
int FfmpegDecoder::Channels() const noexcept { return 0; }
std::optional<std::int64_t> FfmpegDecoder::Frames() const noexcept { return std::nullopt; }
std::string FfmpegDecoder::Description() const { return {}; }
std::string FfmpegDecoder::Codec() const { return {}; }
std::vector<Speaker> FfmpegDecoder::Layout() const { return {}; }
// Leaves the buffer unwritten. ReachedEnd stays false and DecodeError stays empty, so the zero
// count is the only sign that no frames come.
std::int64_t FfmpegDecoder::ReadFrames(float*, std::int64_t) { return 0; }
std::optional<std::string> FfmpegDecoder::DecodeError() const { return std::nullopt; }
bool FfmpegDecoder::ReachedEnd() const noexcept { return false; }
std::optional<std::int64_t> FfmpegDecoder::DeclaredFrames() const noexcept { return std::nullopt; }

}  // namespace vorn::resample
