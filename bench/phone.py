#!/usr/bin/env python3
"""Times the resampling mode on a phone recording against ffmpeg, and the
start-up of a WAV prompt against the build before FFmpeg's decoder, in one
run.

- A 3-minute voice memo as a phone records it (48 kHz mono AAC-LC at
  64 kbit/s in .m4a, pink noise with a tone: broadband like speech), made
  16 kHz 8-bit mono by `vorn-wav-convert -R` and by `ffmpeg -i ... -ar 16000
  -ac 1 -c:a pcm_u8`.
- A 3-second 48 kHz 24-bit stereo WAV prompt through `-R` and through the
  plain mode (a 16 kHz 16-bit mono one), by this build and by the base
  build: FFmpeg's libraries must not load for them, so their start-up stays
  where it was.

Interleaved rounds, medians; CPU time (user + system) from wait4, peak
resident memory from /usr/bin/time (bench/resample.py's helpers). Prints a
Markdown report; run by bench/phone.sh, by hand, not by CI.
"""
import argparse
import os
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from resample import peak_memory, run_timed  # noqa: E402


def measure(commands, rounds):
    names = list(commands)
    wall = {name: [] for name in names}
    cpu = {name: [] for name in names}
    for round_index in range(rounds):
        # Rotating order, so that no program always runs on a warm cache.
        order = names[round_index % len(names):] + names[:round_index % len(names)]
        for name in order:
            w, c = run_timed(commands[name])
            wall[name].append(w)
            cpu[name].append(c)
    return {name: (statistics.median(wall[name]), statistics.median(cpu[name]), peak_memory(commands[name]))
            for name in names}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--vorn", required=True)
    parser.add_argument("--base", required=True, help="vorn-wav-convert built before the change")
    parser.add_argument("--work", required=True)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    memo = os.path.join(args.work, "memo-180s.m4a")
    if not os.path.exists(memo):
        source = os.path.join(args.work, "memo-180s.wav")
        subprocess.run(["sox", "-n", "-r", "48000", "-b", "16", "-c", "1", source, "synth", "180",
                        "pinknoise", "sine", "300", "vol", "0.4"], check=True)
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", source, "-c:a", "aac", "-b:a", "64k", memo], check=True)
    prompt = os.path.join(args.work, "prompt-3s-48k-24.wav")
    if not os.path.exists(prompt):
        subprocess.run(["sox", "-n", "-r", "48000", "-b", "24", "-c", "2", prompt, "synth", "3",
                        "pinknoise", "sine", "1000", "vol", "0.4"], check=True)
    plain = os.path.join(args.work, "prompt-3s-16k-16.wav")
    if not os.path.exists(plain):
        subprocess.run(["sox", "-n", "-r", "16000", "-b", "16", "-c", "1", plain, "synth", "3",
                        "pinknoise", "vol", "0.4"], check=True)
    out = os.path.join(args.work, "out.wav")

    print("| Input | Program | Median wall time (s) | Median CPU time (s) | Peak memory (KiB) |")
    print("|---|---|---|---|---|")
    memo_jobs = {
        "vorn-wav-convert -R": [args.vorn, "-q", "-R", memo, out],
        "ffmpeg -ar 16000 -ac 1 pcm_u8": ["ffmpeg", "-v", "error", "-y", "-i", memo, "-ar", "16000", "-ac", "1",
                                          "-c:a", "pcm_u8", out],
    }
    results = {("3 min AAC .m4a", name): r for name, r in measure(memo_jobs, args.rounds).items()}
    startup_jobs = {
        "-R, this build": [args.vorn, "-q", "-R", prompt, out],
        "-R, base build": [args.base, "-q", "-R", prompt, out],
        "plain, this build": [args.vorn, "-q", plain, out],
        "plain, base build": [args.base, "-q", plain, out],
    }
    for name, r in measure(startup_jobs, args.rounds * 10).items():
        results[("3 s WAV prompt", name)] = r
    for (input_name, name), (wall, cpu, peak) in results.items():
        print(f"| {input_name} | {name} | {wall:.3f} | {cpu:.3f} | {peak:,} |")
    print()
    vorn = results[("3 min AAC .m4a", "vorn-wav-convert -R")]
    ffmpeg = results[("3 min AAC .m4a", "ffmpeg -ar 16000 -ac 1 pcm_u8")]
    print(f"- 3 min AAC: vorn-wav-convert -R takes {vorn[1] / ffmpeg[1]:.2f}× ffmpeg's CPU time "
          f"and {vorn[2] / ffmpeg[2]:.2f}× its peak memory")
    for mode in ("-R", "plain"):
        now = results[("3 s WAV prompt", f"{mode}, this build")][1]
        before = results[("3 s WAV prompt", f"{mode}, base build")][1]
        print(f"- 3 s WAV prompt, {mode}: this build takes {now / before:.2f}× the base build's CPU time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
