// Every notice and log label of the resampling mode, once.
#pragma once

#include <string_view>

namespace vorn::resample {

// Notices (the input's caption unless said otherwise).
inline constexpr std::string_view kCannotRead = "Cannot read this file: ";  // + libsndfile's reason
// + kDecoderStalled: the decoder kept reading without decoding anything.
inline constexpr std::string_view kDecoderStalled =
    "the decoder kept reading it without decoding any sound, and was stopped";
// + kDecoderLostItsWay: an Ogg stream that decoded to less than it says it holds.
inline constexpr std::string_view kDecoderLostItsWay =
    "the decoder lost its way in damaged data and left part of the sound undecoded";
inline constexpr std::string_view kNoSuchChannel = "The file has no channel ";  // + N
inline constexpr std::string_view kNotANumber =
    "The file holds a sample that is not a number or is infinite; it cannot be converted.";
inline constexpr std::string_view kTooLong = "The output would exceed the 4 GiB a WAV file can hold.";
inline constexpr std::string_view kEmptyResult = "The file holds no sound to convert: the result would be empty.";
inline constexpr std::string_view kNotSeekable =
    "The output is a pipe: the resampling mode writes the header's sizes last, so it needs a file.";
inline constexpr std::string_view kResamplerFailed = "Resampling failed: ";  // + libsoxr's reason
// The output's caption: the temporary file that held the finish's signal
// between its passes gave back less than was written to it.
inline constexpr std::string_view kKeptUnreadable =
    "The sound kept in a temporary file between the passes could not be read back.";
inline constexpr std::string_view kNotInThisBuild = "The resampling mode is not in this build.";
inline constexpr std::string_view kLibrariesMissing =
    "The resampling mode needs libsndfile, libsoxr and libebur128: ";  // + the system's reason
// The second decoder (FFmpeg's libraries), after kCannotRead.
inline constexpr std::string_view kFfmpegMissing =
    "AAC, ALAC, Opus in WebM and AMR need FFmpeg's libraries (libavformat, libavcodec, libavutil): ";  // + the system's reason
inline constexpr std::string_view kFfmpegLacks = "this machine's FFmpeg has no decoder for ";  // + "AMR-NB"
inline constexpr std::string_view kNotAContainerFfmpegReads = "not an MP4, 3GP, QuickTime, WebM, Matroska or AMR file";
inline constexpr std::string_view kNoStreamFfmpegReads =
    "the file holds no AAC, ALAC, Opus, Vorbis or AMR sound";
inline constexpr std::string_view kNoSoundFfmpegReads = "the file's sound stream holds no sound";
inline constexpr std::string_view kEndsBeforeIndex =
    "the file ends before the index of its sound: it was cut short (an unfinished recording or copy)";
inline constexpr std::string_view kFormatChanges = "the sound changes its sample rate or channels midway";
inline constexpr std::string_view kUnknownSampleFormat = "the decoder gives samples in a form the mode does not take";
inline constexpr std::string_view kNotInThisBuildFfmpeg = "this build has no FFmpeg decoder";
// The log's input format: codec + kFormatIn + container ("AAC in MP4").
inline constexpr std::string_view kFormatIn = " in ";
// What a build or machine without FFmpeg's libraries cannot read, for --help.
inline constexpr std::string_view kKindsFfmpegReads = "AAC and ALAC (.m4a, .mp4, .3gp, .mov), Opus in WebM, AMR";

// The question after the plain mode refused a recording that this mode
// reads, built from what was found (caption: the program's name): the
// recording's kind with its article ("an MP3"), or "WAV", and its facts
// ("48000 Hz, 24-bit, stereo").
inline constexpr std::string_view kAskContainer = "This is %s recording, %s. Make a 16 kHz, 8-bit prompt of it?";
inline constexpr std::string_view kAskRate =
    "This %s recording is %s; a prompt is 16000 Hz. Make a 16 kHz, 8-bit prompt of it?";
inline constexpr std::string_view kAskBits =
    "This %s recording is %s, a sample format the plain conversion does not take. Make a 16 kHz, 8-bit prompt of it?";
inline constexpr std::string_view kAskChannels =
    "This %s recording is %s, more channels than the plain conversion takes. Make a 16 kHz, 8-bit mono prompt of it?";
// The question's answers, in the order a box shows them; closing the box
// answers the last. The second makes the prompt as -R --finish does, which
// the sentence after the question says in plain words.
inline constexpr std::string_view kAnswerYes = "Yes";
inline constexpr std::string_view kAnswerFinished = "Yes, finished";
inline constexpr std::string_view kAnswerNo = "No";
inline constexpr std::string_view kAskFinished =
    "\n\n\"%s\" also cuts the pauses at both ends, takes out hum and makes it as loud as other prompts.";
// The web page's choice beside its dropped files: every one of them as
// -R --finish makes it.
inline constexpr std::string_view kFinishDropped = "Finish for the air: trim pauses, filter, level";
inline constexpr std::string_view kFactsStereo = "stereo";
inline constexpr std::string_view kFactsMono = "mono";
inline constexpr std::string_view kFactsChannels = "%s channels";
inline constexpr std::string_view kFactsBits = "%s-bit";
inline constexpr std::string_view kFactsFloat = "%s-bit float";

// The file dialog's filter for them: + " (*.flac;*.mp3;...)".
inline constexpr std::string_view kRecordingsFilter = "Recordings";

// Log labels: one fact per line.
inline constexpr std::string_view kLogFormat = "Input format: ";
inline constexpr std::string_view kLogEncoding = "Sample format: ";
inline constexpr std::string_view kLogRate = "Sample rate: ";
inline constexpr std::string_view kLogChannels = "Number of channels: ";
inline constexpr std::string_view kLogLength = "Length (s): ";
inline constexpr std::string_view kLogMixed = "Channels: mixed to mono by their mean";
inline constexpr std::string_view kLogDownmixed =
    "Channels: mixed to mono by the ITU-R BS.775 downmix (centre and surrounds -3 dB, LFE left out)";
inline constexpr std::string_view kLogMono = "Channels: mono";
inline constexpr std::string_view kLogChannelUsed = "Channel used: ";
inline constexpr std::string_view kLogResampled = "Resampled to 16000 Hz (libsoxr, very high quality)";
inline constexpr std::string_view kLogNotResampled = "Resampling: none, already 16000 Hz";
inline constexpr std::string_view kLogRounded = "8-bit mapping: rounded to the nearest step";
inline constexpr std::string_view kLogLevelAsIs = "Level: left as it is";
inline constexpr std::string_view kLogPeakBefore = "Peak before levelling (dBFS): ";
inline constexpr std::string_view kLogLoudnessBefore = "Integrated loudness before levelling (LUFS): ";
inline constexpr std::string_view kLogLoudnessUnmeasurable =
    "Integrated loudness: not measurable (silent or shorter than 0.4 s), level left as it is";
inline constexpr std::string_view kLogSilent = "Peak: silent, level left as it is";
inline constexpr std::string_view kLogGain = "Gain (dB): ";
inline constexpr std::string_view kLogPeakLimited = "Gain lowered to keep the peak at -1 dBFS";
inline constexpr std::string_view kLogGainLimited =
    "Gain limited to +48.16 dB: more would lift a 16-bit recording's own noise floor above one 8-bit step";
inline constexpr std::string_view kLogClipped = "Samples clipped to full scale: ";
inline constexpr std::string_view kLogDither = "Dither: triangular, one output step";
inline constexpr std::string_view kLogOutputSamples = "Output samples: ";

// The finish's log: what each of its stages did.
inline constexpr std::string_view kLogDcRemoved = "DC offset removed (dBFS): ";
inline constexpr std::string_view kLogNoDc = "DC offset: none";
inline constexpr std::string_view kLogHighPass = "High-pass: 300 Hz, 36 dB per octave (hum and sub-audible tones taken out)";
inline constexpr std::string_view kLogTrimmedStart = "Silence trimmed at the start (s): ";
inline constexpr std::string_view kLogTrimmedEnd = "Silence trimmed at the end (s): ";
inline constexpr std::string_view kLogNothingTrimmed = "Silence trimmed: none, no silence stands out from the sound";
inline constexpr std::string_view kLogFades = "Fades: 5 ms at both ends";
inline constexpr std::string_view kLogLimiter = "Limiter at -1 dBFS, deepest reduction (dB): ";
inline constexpr std::string_view kLogLimited = "Limiter at -1 dBFS, samples lowered: ";
inline constexpr std::string_view kLogLimiterIdle = "Limiter at -1 dBFS: no sample needed it";
inline constexpr std::string_view kLogFinalLoudness = "Final loudness (LUFS): ";
inline constexpr std::string_view kLogFinalLoudnessUnmeasurable = "Final loudness: not measurable (silent or shorter than 0.4 s)";
inline constexpr std::string_view kLogFinalPeak = "Final peak (dBFS): ";

}  // namespace vorn::resample
