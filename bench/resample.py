#!/usr/bin/env python3
"""Times vorn-wav-convert's resampling mode against sox and ffmpeg, in one run.

The same job in all three: mean downmix of a stereo recording,
very-high-quality (28-bit) resampling to 16 kHz, 8-bit unsigned mono WAV, no
dither. Inputs: ten minutes at 48 kHz 24-bit and at 44.1 kHz 16-bit, as WAV,
and a 3-second prompt at 48 kHz 24-bit (start-up cost; with the ten minutes,
flat memory). Interleaved rounds, medians; CPU time from wait4, peak
resident memory from /usr/bin/time. The ratios compare CPU time (user +
system), which other work on a shared machine disturbs far less than wall
time. Prints a Markdown report; run by bench/resample.sh, by hand, not by CI.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_timed(command):
    """Wall seconds and CPU seconds (user + system) of one run, from wait4:
    microseconds, where /usr/bin/time rounds CPU time to 10 ms, too coarse
    for a 3-second prompt."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise subprocess.CalledProcessError(process.returncode, command)
    return wall, usage.ru_utime + usage.ru_stime


def peak_memory(command):
    """Peak resident KiB, from /usr/bin/time: a child's own wait4 figure
    starts from the forking interpreter's size."""
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True)
    return int(result.stderr.strip().splitlines()[-1])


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
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    inputs = {}
    for name, seconds, rate, bits in (("10 min 48 kHz 24-bit", 600, 48000, 24),
                                      ("10 min 44.1 kHz 16-bit", 600, 44100, 16),
                                      ("3 s 48 kHz 24-bit", 3, 48000, 24)):
        wav = os.path.join(args.work, f"rec-{seconds}s-{rate}-{bits}.wav")
        if not os.path.exists(wav):
            # Pink noise with a tone: broadband like speech, the resampler's
            # filter has work at every frequency.
            subprocess.run(["sox", "-n", "-r", str(rate), "-b", str(bits), "-c", "2", wav, "synth", str(seconds),
                            "pinknoise", "sine", "1000", "vol", "0.4"], check=True)
        inputs[name] = wav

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
        # Short inputs get more rounds: their times are a few milliseconds.
        rounds = args.rounds * (10 if "3 s" in input_name else 1)
        for round_index in range(rounds):
            # Rotating order, so that no program always runs on a warm cache.
            order = names[round_index % len(names):] + names[:round_index % len(names)]
            for name in order:
                wall, seconds = run_timed(commands[name])
                times[name].append(wall)
                cpu[name].append(seconds)
        for name in names:
            peaks[name] = peak_memory(commands[name])
        for name in names:
            medians[(input_name, name)] = statistics.median(cpu[name])
            print(f"| {input_name} | {name} | {statistics.median(times[name]):.3f} | "
                  f"{medians[(input_name, name)]:.3f} | {peaks[name]:,} |")
    print()
    for input_name in inputs:
        vorn = medians[(input_name, "vorn-wav-convert -R")]
        ratios = ", ".join(f"{vorn / medians[(input_name, other)]:.2f}× {other.split()[0]}'s"
                           for other in ("sox rate -v", "ffmpeg soxr 28-bit"))
        print(f"- {input_name}: vorn-wav-convert -R takes {ratios} CPU time")
    return 0


if __name__ == "__main__":
    sys.exit(main())
