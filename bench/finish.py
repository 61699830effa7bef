#!/usr/bin/env python3
"""Measures vorn-wav-convert -R --finish against plain -R, and against the
best sox and ffmpeg chains for the same job, in one run.

Sound: speech from espeak-ng at -40 and -6 dBFS peak, with 1.5 s of silence
before and 2 s after, 50 Hz hum at -30 dBFS (from a zero crossing, or
from --hum-phase degrees) and a DC offset of 0.02, as 48 kHz 24-bit stereo. For each program's prompt: where the speech starts and
ends from the prompt's ends (found by matching the prompt's envelope with
the clean speech's; negative: speech cut), the first and last byte, the hum
(49-51 Hz) and the 60-150 Hz band against the whole, the integrated
loudness (libebur128) and the peak.

Speed: ten minutes of the same kind of recording (the speech over and over,
with its hum and offset, 48 kHz 24-bit stereo), and a 3-second prompt for
the memory's flatness. Interleaved rounds, medians and least of CPU time
(user + system, from wait4: on a busy machine the least is the steadiest);
peak resident memory from /usr/bin/time.

Prints Markdown; run by bench/finish.sh, by hand, not by CI.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time
import wave

import numpy as np

RATE = 48000
TEXT = "This is the VORN repeater. The net starts at eight."
HUM_DBFS = -30
DC = 0.02


def write_wav(path, rate, channels, samples):
    """24-bit PCM from floats in [-1, 1), the same in every channel."""
    full = 2 ** 23
    ints = np.clip(np.round(samples * full), -full, full - 1).astype("<i4")
    raw = ints.tobytes()
    raw = b"".join(raw[i:i + 3] * channels for i in range(0, len(raw), 4))
    with wave.open(path, "wb") as out:
        out.setnchannels(channels)
        out.setsampwidth(3)
        out.setframerate(rate)
        out.writeframes(raw)


def read_u8(path):
    with wave.open(path, "rb") as f:
        assert f.getsampwidth() == 1 and f.getnchannels() == 1 and f.getframerate() == 16000, path
        return np.frombuffer(f.readframes(f.getnframes()), dtype=np.uint8)


def speech(work, peak_dbfs):
    """The speech alone at 48 kHz, peak at peak_dbfs, padded with silence."""
    voice = os.path.join(work, "voice.wav")
    padded = os.path.join(work, f"speech{peak_dbfs}.wav")
    subprocess.run(["espeak-ng", "-w", voice, TEXT], check=True)
    subprocess.run(["sox", voice, "-r", str(RATE), "-e", "floating-point", "-b", "32", padded,
                    "norm", str(peak_dbfs), "pad", "1.5", "2"], check=True)
    data = subprocess.run(["sox", padded, "-t", "f32", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(data, dtype="<f4").astype(np.float64)


def recording(clean, hum_phase=0.0):
    t = np.arange(len(clean)) / RATE
    return clean + 10 ** (HUM_DBFS / 20) * np.sin(2 * np.pi * 50 * t + np.radians(hum_phase)) + DC


def envelope(x, rate):
    n = int(len(x) * 1000 / rate)
    idx = np.minimum((np.arange(len(x)) * 1000 / rate).astype(int), n - 1)
    env = np.zeros(n)
    np.maximum.at(env, idx, np.abs(x))
    return env


def band_db(x, low, high):
    spectrum = np.abs(np.fft.rfft(x)) ** 2
    freqs = np.fft.rfftfreq(len(x), 1 / 16000)
    band = spectrum[(freqs >= low) & (freqs <= high)].sum()
    return 10 * np.log10(max(band, 1e-30) / spectrum.sum())


_ebur128 = ctypes.CDLL("libebur128.so.1")
_ebur128.ebur128_init.restype = ctypes.c_void_p
_ebur128.ebur128_init.argtypes = [ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_ebur128.ebur128_add_frames_double.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t]
_ebur128.ebur128_loudness_global.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_double)]
_ebur128.ebur128_destroy.argtypes = [ctypes.POINTER(ctypes.c_void_p)]


def loudness(x):
    state = ctypes.c_void_p(_ebur128.ebur128_init(1, 16000, 5))  # EBUR128_MODE_I
    data = np.ascontiguousarray(x, dtype=np.float64)
    _ebur128.ebur128_add_frames_double(state, data.ctypes.data, len(data))
    value = ctypes.c_double()
    _ebur128.ebur128_loudness_global(state, ctypes.byref(value))
    _ebur128.ebur128_destroy(ctypes.byref(state))
    return value.value


def figures(prompt_bytes, clean):
    """The figures of one prompt against the clean speech it was made of."""
    x = (prompt_bytes.astype(np.float64) - 128) / 128
    a, b = envelope(x, 16000), envelope(clean, RATE)
    scores = np.correlate(b, a, mode="valid")
    cut = int(np.argmax(scores)) / 1000
    loud = np.nonzero(np.abs(clean) >= np.abs(clean).max() * 1e-3)[0]
    starts = loud[0] / RATE - cut
    ends = len(x) / 16000 - (loud[-1] / RATE - cut)
    return {
        "start": starts, "end": ends, "first": int(prompt_bytes[0]), "last": int(prompt_bytes[-1]),
        "hum": band_db(x, 49, 51), "low": band_db(x, 60, 150), "lufs": loudness(x),
        "peak": 20 * np.log10(max(np.abs(x).max(), 1e-9)), "length": len(x) / 16000,
    }


def jobs(vorn, source, out):
    # The sox chain: three 2-pole high-passes (36 dB per octave), silence
    # trimmed at both ends from -55 dBFS (sox's threshold is absolute), the
    # pad, 5 ms fades (on the reversed sound for the end: after the trim sox
    # knows no length), the peak to -1 dBFS (sox has no loudness
    # normalisation), then the same resampler.
    sox = ["sox", source, "-D", "-b", "8", "-e", "unsigned-integer", out, "remix", "-",
           "highpass", "300", "highpass", "300", "highpass", "300",
           "silence", "1", "0.01", "-55d", "reverse", "silence", "1", "0.01", "-55d", "reverse",
           "pad", "0.05", "0.05", "fade", "h", "0.005", "reverse", "fade", "h", "0.005", "reverse",
           "norm", "-1", "rate", "-v", "16000"]
    # The ffmpeg chain: the same, with loudnorm (EBU R128, one pass, true
    # peak -1 dBTP) for the level.
    trim = "silenceremove=start_periods=1:start_threshold=-55dB:start_silence=0.05"
    ffmpeg = ["ffmpeg", "-v", "error", "-y", "-i", source, "-ac", "1", "-af",
              "highpass=f=300,highpass=f=300,highpass=f=300,"
              f"{trim},areverse,{trim},afade=t=in:d=0.005,areverse,afade=t=in:d=0.005,"
              "loudnorm=I=-16:TP=-1,aresample=16000:resampler=soxr:precision=28", "-c:a", "pcm_u8", out]
    return {
        "vorn-wav-convert -R --finish": [vorn, "-q", "-R", "--finish", source, out],
        "vorn-wav-convert -R": [vorn, "-q", "-R", source, out],
        "sox chain": sox,
        "ffmpeg chain": ffmpeg,
    }


def run_timed(command):
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise subprocess.CalledProcessError(os.waitstatus_to_exitcode(status), command)
    return wall, usage.ru_utime + usage.ru_stime


def peak_memory(command):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    # The hum's phase at the first sample of the sound table's recordings,
    # in degrees; a recording catches it at any.
    parser.add_argument("--hum-phase", type=float, default=0.0)
    parser.add_argument("--sound-only", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    out = os.path.join(args.work, "out.wav")

    print("### Sound\n")
    print("| Recording | Program | Speech from start (s) | Speech from end (s) | First, last byte | "
          "Hum 50 Hz (dB) | 60-150 Hz (dB) | Loudness (LUFS) | Peak (dBFS) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for peak in (-40, -6):
        clean = speech(args.work, peak)
        source = os.path.join(args.work, f"rec{peak}.wav")
        write_wav(source, RATE, 2, recording(clean, args.hum_phase))
        for name, command in jobs(args.vorn, source, out).items():
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            f = figures(read_u8(out), clean)
            print(f"| {peak} dBFS | {name} | {f['start']:.3f} | {f['end']:.3f} | {f['first']}, {f['last']} | "
                  f"{f['hum']:.1f} | {f['low']:.1f} | {f['lufs']:.1f} | {f['peak']:.2f} |")

    if args.sound_only:
        return 0

    print("\n### Speed and memory\n")
    clean = speech(args.work, -6)
    inputs = {}
    for name, seconds in (("10 min", 600), ("3 s", 3)):
        path = os.path.join(args.work, f"long{seconds}.wav")
        if not os.path.exists(path):
            repeats = int(np.ceil(seconds * RATE / len(clean)))
            write_wav(path, RATE, 2, recording(np.tile(clean, repeats)[:seconds * RATE]))
        inputs[name] = path
    print("| Input | Program | Median wall time (s) | Median CPU time (s) | Least CPU time (s) | Peak memory (KiB) |")
    print("|---|---|---|---|---|---|")
    medians = {}
    least = {}
    for input_name, source in inputs.items():
        commands = jobs(args.vorn, source, out)
        names = list(commands)
        cpu = {name: [] for name in names}
        wall = {name: [] for name in names}
        rounds = args.rounds * (10 if input_name == "3 s" else 1)
        for index in range(rounds):
            order = names[index % len(names):] + names[:index % len(names)]
            for name in order:
                w, c = run_timed(commands[name])
                wall[name].append(w)
                cpu[name].append(c)
        for name in names:
            medians[(input_name, name)] = statistics.median(cpu[name])
            least[(input_name, name)] = min(cpu[name])
            print(f"| {input_name} | {name} | {statistics.median(wall[name]):.3f} | "
                  f"{medians[(input_name, name)]:.3f} | {least[(input_name, name)]:.3f} | "
                  f"{peak_memory(commands[name]):,} |")
    print()
    for input_name in inputs:
        finish = medians[(input_name, "vorn-wav-convert -R --finish")]
        ratios = ", ".join(f"{finish / medians[(input_name, other)]:.2f}× {other}'s"
                           for other in ("vorn-wav-convert -R", "sox chain", "ffmpeg chain"))
        print(f"- {input_name}: -R --finish takes {ratios} CPU time (medians); least against least: "
              f"{least[(input_name, 'vorn-wav-convert -R --finish')] / least[(input_name, 'vorn-wav-convert -R')]:.2f}× "
              "vorn-wav-convert -R's")
    return 0


if __name__ == "__main__":
    sys.exit(main())
