#!/usr/bin/env python3
"""Measures the sound of vorn-wav-convert's resampling mode against sox and
ffmpeg making the same 16 kHz 8-bit mono file, in one run.

Inputs (made here): 9 kHz and 12 kHz tones at -1 dBFS and a 1 kHz tone at
-20 dBFS, 48 kHz 24-bit; the 1 kHz tone at 16 kHz as 16-bit and as float
samples, which the plain mode converts too (its rows are added for them); a
spoken prompt from espeak-ng (22050 Hz; left out where espeak-ng is
missing); three seconds of digital silence. Outputs are read back as (byte - 128) / 128, so
full scale is 0 dBFS for every program. For each output:

- line: the strongest spectral line (Blackman-Harris window), in dBFS. For
  the 9 and 12 kHz tones, which lie above the new band, it is what got
  through the filter or was made by the quantiser.
- noise: the RMS of everything but the fitted 1 kHz sine (the tones), or of
  the whole output (silence, the prompt's pauses), in dBFS.
- SINAD: the fitted 1 kHz sine against everything else, in dB.
- DC: the mean, in output steps (1/128 of full scale).
- SNR in speech: the prompt's output against the same prompt resampled by
  sox without quantising (32-bit), over the samples outside the pauses: the
  distortion plain rounding leaves against the hiss dither adds.
- non-128: the share of bytes in silence (the prompt's pauses: where the
  prompt holds exact zeros for 20 ms or more, 5 ms kept clear at each side)
  that are not 128.

The first and last 0.1 s of each output (filter edges) are left out. Run by
bench/resample.sh --quality, by hand, not by CI. Prints a Markdown table.
"""
import argparse
import os
import subprocess
import sys
import wave

import numpy as np

RATE_OUT = 16000
EDGE = int(0.1 * RATE_OUT)


def write_wav(path, rate, samples, width=3):
    """Mono PCM of `width` bytes from floats in [-1, 1); width 0: 32-bit float."""
    if width == 0:
        subprocess.run(["sox", "-t", "f32", "-r", str(rate), "-c", "1", "-", "-e", "floating-point", path],
                       input=samples.astype("<f4").tobytes(), check=True)
        return
    full = 2 ** (8 * width - 1)
    ints = np.clip(np.round(samples * full), -full, full - 1).astype("<i4")
    raw = ints.astype("<i2").tobytes() if width == 2 else ints.tobytes()
    if width == 3:
        raw = b"".join(raw[i:i + 3] for i in range(0, len(raw), 4))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(width)
        out.setframerate(rate)
        out.writeframes(raw)


def read_u8(path):
    """The samples of an 8-bit file, as bytes."""
    with wave.open(path, "rb") as f:
        assert f.getsampwidth() == 1 and f.getnchannels() == 1 and f.getframerate() == RATE_OUT, path
        return np.frombuffer(f.readframes(f.getnframes()), dtype=np.uint8)


def read_any(path):
    with wave.open(path, "rb") as f:
        width = f.getsampwidth()
        raw = f.readframes(f.getnframes())
        rate = f.getframerate()
    if width == 2:
        return rate, np.frombuffer(raw, dtype="<i2").astype(float) / 32768
    raise ValueError(f"{path}: {width}-byte samples")


def db(power):
    return 10 * np.log10(power) if power > 0 else float("-inf")


def level(power):
    return f"{db(power):.1f}" if power > 0 else "none"


def strongest_line(x):
    """In dBFS, as text; "none" when the output holds no line at all."""
    window = np.blackman(len(x))  # a full-scale sine gives 0 dB
    spectrum = np.abs(np.fft.rfft(x * window)) / (np.sum(window) / 2)
    return f"{20 * np.log10(spectrum.max()):.1f}" if spectrum.max() > 0 else "none"


def band_levels(x, edges=(0, 2000, 4000, 6000, 8000)):
    """The noise power in each band, in dBFS: flat for white noise."""
    power = np.abs(np.fft.rfft(x)) ** 2 / len(x) ** 2 * 2
    frequencies = np.fft.rfftfreq(len(x), 1 / RATE_OUT)
    return [db(power[(frequencies >= a) & (frequencies < b)].sum()) for a, b in zip(edges, edges[1:])]


def sine_fit(x, frequency):
    t = np.arange(len(x)) / RATE_OUT
    basis = np.stack([np.sin(2 * np.pi * frequency * t), np.cos(2 * np.pi * frequency * t), np.ones_like(t)], axis=1)
    coefficients, *_ = np.linalg.lstsq(basis, x, rcond=None)
    fitted = basis[:, :2] @ coefficients[:2]
    return fitted, x - fitted - coefficients[2]


def programs(vorn, source, out, plain):
    return ({"vorn (plain mode)": [vorn, "-q", source, out]} if plain else {}) | {
        "vorn -R": [vorn, "-q", "-R", source, out],
        "vorn -R --dither": [vorn, "-q", "-R", "--dither", source, out],
        "sox (its default dither)": ["sox", source, "-b", "8", "-e", "unsigned-integer", out,
                                     "remix", "-", "rate", "-v", "16000"],
        "sox -D (no dither)": ["sox", source, "-D", "-b", "8", "-e", "unsigned-integer", out,
                               "remix", "-", "rate", "-v", "16000"],
        "ffmpeg soxr 28-bit": ["ffmpeg", "-v", "error", "-y", "-i", source, "-ac", "1", "-af",
                               "aresample=16000:resampler=soxr:precision=28", "-c:a", "pcm_u8", out],
    }


def silent_stretches(source_path):
    """Output sample indexes where the prompt holds exact zeros for 20 ms or
    more, 5 ms kept clear at each side."""
    rate, x = read_any(source_path)
    zero = x == 0
    marks = np.zeros(0, dtype=int)
    start = None
    for i, z in enumerate(np.append(zero, False)):
        if z and start is None:
            start = i
        elif not z and start is not None:
            if (i - start) / rate >= 0.02:
                a = int((start / rate + 0.005) * RATE_OUT)
                b = int((i / rate - 0.005) * RATE_OUT)
                marks = np.append(marks, np.arange(a, b))
            start = None
    return marks


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    t = np.arange(3 * 48000) / 48000
    inputs = {}
    for name, frequency, dbfs in (("9 kHz tone, -1 dBFS", 9000, -1), ("12 kHz tone, -1 dBFS", 12000, -1),
                                  ("1 kHz tone, -20 dBFS", 1000, -20)):
        path = os.path.join(args.work, f"tone-{frequency}-{-dbfs}.wav")
        write_wav(path, 48000, 10 ** (dbfs / 20) * np.sin(2 * np.pi * frequency * t))
        inputs[name] = path
    # What the plain mode converts as well.
    t16 = np.arange(3 * RATE_OUT) / RATE_OUT
    plain_inputs = set()
    for name, width in (("1 kHz tone, -20 dBFS, 16 kHz 16-bit", 2), ("1 kHz tone, -20 dBFS, 16 kHz float", 0)):
        path = os.path.join(args.work, f"tone-1000-20-16k-{width}.wav")
        write_wav(path, RATE_OUT, 0.1 * np.sin(2 * np.pi * 1000 * t16), width)
        inputs[name] = path
        plain_inputs.add(name)
    prompt = os.path.join(args.work, "prompt.wav")
    have_prompt = subprocess.run(["sh", "-c", "command -v espeak-ng"], stdout=subprocess.DEVNULL).returncode == 0
    if have_prompt:
        subprocess.run(["espeak-ng", "-w", prompt,
                        "This is the VORN repeater. The net starts at eight. Please identify after each transmission."],
                       check=True)
        inputs["spoken prompt (espeak-ng, 22050 Hz)"] = prompt
    silence = os.path.join(args.work, "silence.wav")
    write_wav(silence, 48000, np.zeros(3 * 48000))
    inputs["digital silence"] = silence
    if have_prompt:
        pauses = silent_stretches(prompt)
        reference_path = os.path.join(args.work, "prompt-16k-32bit.raw")
        subprocess.run(["sox", prompt, "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", reference_path,
                        "rate", "-v", "16000"], check=True)
        reference = np.fromfile(reference_path, dtype="<i4").astype(float) / 2 ** 31

    print("| Input | Program | Line (dBFS) | Noise (dBFS) | SINAD (dB) | SNR in speech (dB) | DC (steps) "
          "| Non-128 in silence |")
    print("|---|---|---|---|---|---|---|---|")
    out = os.path.join(args.work, "out.wav")
    spectra = []
    for input_name, source in inputs.items():
        for program, command in programs(args.vorn, source, out, input_name in plain_inputs).items():
            subprocess.run(command, check=True, stderr=subprocess.DEVNULL)
            b = read_u8(out)
            x = (b.astype(float) - 128) / 128
            middle = x[EDGE:len(x) - EDGE]
            line = noise = sinad = speech = "–"
            silent_share = "–"
            if "1 kHz" in input_name:
                fitted, rest = sine_fit(middle, 1000)
                sinad = f"{db(np.mean(fitted ** 2) / np.mean(rest ** 2)):.1f}"
                noise = level(np.mean(rest ** 2))
                line = strongest_line(rest)
            elif "prompt" in input_name:
                inside = pauses[pauses < len(b)]
                silent_share = f"{np.mean(b[inside] != 128):.1%}"
                noise = level(np.mean(x[inside] ** 2))
                spoken = np.ones(len(b), dtype=bool)
                spoken[inside] = False
                spoken[:EDGE] = spoken[len(b) - EDGE:] = False
                n = min(len(b), len(reference))
                error = x[:n][spoken[:n]] - reference[:n][spoken[:n]]
                speech = f"{db(np.mean(reference[:n][spoken[:n]] ** 2) / np.mean(error ** 2)):.1f}"
            else:
                line = strongest_line(middle)
                noise = level(np.mean(middle ** 2))
                if "silence" in input_name:
                    silent_share = f"{np.mean(b[EDGE:len(b) - EDGE] != 128):.1%}"
                    if np.any(middle != 0):
                        spectra.append((program, band_levels(middle)))
            dc = f"{np.mean(middle) * 128:+.3f}"
            print(f"| {input_name} | {program} | {line} | {noise} | {sinad} | {speech} | {dc} | {silent_share} |")
    print()
    print("Dither noise on digital silence, per band (dBFS):")
    print()
    print("| Program | 0-2 kHz | 2-4 kHz | 4-6 kHz | 6-8 kHz |")
    print("|---|---|---|---|---|")
    for program, levels in spectra:
        print(f"| {program} | " + " | ".join(f"{v:.1f}" for v in levels) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
