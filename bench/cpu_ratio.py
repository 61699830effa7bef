#!/usr/bin/env python3
"""vorn-wav-convert against the I/O floor in CPU time (user + system, from
wait4), which a machine shared with other work disturbs far less than wall
time. Interleaved rounds, first dropped, medians. Uses the large inputs that
bench/run.sh generates:
  python3 bench/cpu_ratio.py VORN FLOOR WORKDIR [ROUNDS]
"""
import os
import statistics
import subprocess
import sys

FORMATS = [("16-bit mono", 2), ("16-bit stereo", 4), ("float mono", 4), ("float stereo", 8)]


def cpu_seconds(command, output):
    if os.path.exists(output):
        os.remove(output)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    if status != 0:
        sys.exit(f"command failed: {command}")
    return usage.ru_utime + usage.ru_stime


def main():
    vorn, floor, work = sys.argv[1:4]
    rounds = int(sys.argv[4]) if len(sys.argv) > 4 else 9
    output = os.path.join(work, "out", "cpu-ratio.wav")
    os.makedirs(os.path.dirname(output), exist_ok=True)
    print("| Format | vorn CPU s | floor CPU s | vorn / floor (CPU) |")
    print("|---|---|---|---|")
    for name, frame in FORMATS:
        large = os.path.join(work, f"large-{name.replace(' ', '-')}.wav")
        times = {"vorn": [], "floor": []}
        commands = {"vorn": [vorn, "-q", large, output], "floor": [floor, str(frame), large, output]}
        for round_ in range(rounds + 1):
            order = ["vorn", "floor"] if round_ % 2 == 0 else ["floor", "vorn"]
            for which in order:
                seconds = cpu_seconds(commands[which], output)
                if round_ > 0:
                    times[which].append(seconds)
        v, f = statistics.median(times["vorn"]), statistics.median(times["floor"])
        print(f"| {name} | {v:.3f} | {f:.3f} | **{f / v:.2f}** |")


if __name__ == "__main__":
    main()
