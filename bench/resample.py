#!/usr/bin/env python3
"""Times vorn-wav-convert's resampling mode against sox and ffmpeg, in one run.

The same job in all three: mean downmix of a 48 kHz 16-bit stereo recording,
very-high-quality (28-bit) resampling to 16 kHz, 8-bit unsigned mono WAV, no
dither. Inputs: one hour as WAV and as FLAC, and one minute of the same
signal (for flat memory). Interleaved rounds, medians, peak resident memory
from /usr/bin/time. The ratios compare CPU time (user + system), which other
work on a shared machine disturbs far less than wall time. Prints a Markdown report; run by bench/resample.sh, by
hand, not by CI.
"""
import argparse
import os
import statistics
import subprocess
import sys


def run_timed(command):
    """Wall seconds, CPU seconds (user + system) and peak resident KiB of one run."""
    result = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    wall, user, system, rss = result.stderr.strip().splitlines()[-1].split()
    return float(wall), float(user) + float(system), int(rss)


def jobs(vorn, source, out):
    return {
        "vorn-wav-convert -R": [vorn, "-q", "-R", source, out],
        "sox rate -v": ["sox", source, "-D", "-b", "8", "-e", "unsigned-integer", out,
                        "remix", "-", "rate", "-v", "16000"],
        "ffmpeg soxr 28-bit": ["ffmpeg", "-v", "error", "-y", "-i", source, "-ac", "1", "-af",
                               "aresample=16000:resampler=soxr:precision=28", "-c:a", "pcm_u8", out],
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    inputs = {}
    for name, seconds in (("1 hour", 3600), ("1 minute", 60)):
        wav = os.path.join(args.work, f"rec-{seconds}s.wav")
        if not os.path.exists(wav):
            # Pink noise with a tone: broadband like speech, the resampler's
            # filter has work at every frequency.
            subprocess.run(["sox", "-n", "-r", "48000", "-b", "16", "-c", "2", wav, "synth", str(seconds),
                            "pinknoise", "sine", "1000", "vol", "0.4"], check=True)
        inputs[f"{name} WAV"] = wav
    flac = os.path.join(args.work, "rec-3600s.flac")
    if not os.path.exists(flac):
        subprocess.run(["sox", inputs["1 hour WAV"], flac], check=True)
    inputs["1 hour FLAC"] = flac

    out = os.path.join(args.work, "out.wav")
    print("| Input | Program | Median wall time (s) | Median CPU time (s) | Peak memory (KiB) |")
    print("|---|---|---|---|---|")
    medians = {}
    for input_name, source in inputs.items():
        commands = jobs(args.vorn, source, out)
        times = {name: [] for name in commands}
        cpu = {name: [] for name in commands}
        peaks = {name: 0 for name in commands}
        names = list(commands)
        for round_index in range(args.rounds):
            # Rotating order, so that no program always runs on a warm cache.
            order = names[round_index % len(names):] + names[:round_index % len(names)]
            for name in order:
                wall, seconds, rss = run_timed(commands[name])
                times[name].append(wall)
                cpu[name].append(seconds)
                peaks[name] = max(peaks[name], rss)
        for name in names:
            medians[(input_name, name)] = statistics.median(cpu[name])
            print(f"| {input_name} | {name} | {statistics.median(times[name]):.2f} | "
                  f"{medians[(input_name, name)]:.2f} | {peaks[name]:,} |")
    print()
    for input_name in inputs:
        vorn = medians[(input_name, "vorn-wav-convert -R")]
        ratios = ", ".join(f"{medians[(input_name, other)] / vorn:.2f}× {other.split()[0]}'s"
                           for other in ("sox rate -v", "ffmpeg soxr 28-bit"))
        print(f"- {input_name}: by CPU time, vorn-wav-convert -R runs at {ratios} speed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
