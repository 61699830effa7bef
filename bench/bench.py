#!/usr/bin/env python3
"""Times vorn-wav-convert against sox and the I/O floor, in one run.

Interleaved rounds (every command of a case once per round, in rotating
order), medians over the rounds, input MB/s (10^6 bytes/s), throughput ratios,
peak resident memory from /usr/bin/time, and `strace -c` system call counts.
Prints a Markdown report; run by bench/run.sh, by hand, not by CI.
"""
import argparse
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FORMATS = [
    # name, channels, sox encoding args, bytes per frame
    ("16-bit mono", 1, ["-b", "16", "-e", "signed-integer"], 2),
    ("16-bit stereo", 2, ["-b", "16", "-e", "signed-integer"], 4),
    ("float mono", 1, ["-b", "32", "-e", "floating-point"], 4),
    ("float stereo", 2, ["-b", "32", "-e", "floating-point"], 8),
]
RATE = 16000
MIB = 1 << 20


def slug(name):
    return name.replace(" ", "-")


def synth(path, channels, enc, seconds):
    if os.path.exists(path):
        return
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", str(channels), *enc, path,
                    "synth", f"{seconds:.6f}", "whitenoise", "vol", "0.9"],
                   check=True, stderr=subprocess.DEVNULL)


def make_inputs(work, batch_count, batch_seconds, large_mib, memory_sizes):
    os.makedirs(work, exist_ok=True)
    inputs = {}
    for name, ch, enc, frame in FORMATS:
        # Sample bytes of about large_mib MiB.
        large = os.path.join(work, f"large-{slug(name)}.wav")
        synth(large, ch, enc, large_mib * MIB / frame / RATE)
        batch = os.path.join(work, f"batch-{slug(name)}")
        os.makedirs(batch, exist_ok=True)
        for i in range(batch_count):
            synth(os.path.join(batch, f"prompt{i:03d}.wav"), ch, enc, batch_seconds)
        inputs[name] = (large, batch, frame)
    # Memory series: 16-bit stereo at several lengths.
    mem = {}
    name, ch, enc, frame = FORMATS[1]
    for mib in memory_sizes:
        path = os.path.join(work, f"mem-{mib}MiB.wav")
        synth(path, ch, enc, mib * MIB / frame / RATE)
        mem[mib] = path
    return inputs, mem


def timed(command, out_paths):
    """Runs `command` (a shell string) under /usr/bin/time; returns (seconds, peak KiB)."""
    for p in out_paths:
        if os.path.isdir(p):
            shutil.rmtree(p)
            os.makedirs(p)
        elif os.path.exists(p):
            os.remove(p)
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as rss:
        start = time.perf_counter()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss.name, "sh", "-c", command],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if proc.returncode != 0:
            sys.exit(f"command failed ({proc.returncode}): {command}")
        kib = int(rss.read().strip().splitlines()[-1])
    return elapsed, kib


def run_case(commands, rounds):
    """commands: list of (label, shell command, outputs). Interleaved rounds."""
    results = {label: ([], []) for label, _, _ in commands}
    for r in range(rounds + 1):  # round 0 warms the page cache and is dropped
        order = commands[r % len(commands):] + commands[:r % len(commands)]
        for label, cmd, outs in order:
            secs, kib = timed(cmd, outs)
            if r > 0:
                results[label][0].append(secs)
                results[label][1].append(kib)
    return {label: (statistics.median(t), max(m)) for label, (t, m) in results.items()}


def q(path):
    return "'" + path.replace("'", "'\\''") + "'"


def sox_cmd(src, dst):
    return f"sox {q(src)} -D -b 8 -e unsigned-integer {q(dst)} remix 1"


def syscalls(command):
    with tempfile.NamedTemporaryFile("r", suffix=".strace") as out:
        subprocess.run(["strace", "-c", "-f", "-o", out.name, "sh", "-c", "exec " + command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        text = out.read()
    calls = {}
    total = None
    for line in text.splitlines():
        cols = line.split()
        if len(cols) >= 5 and re.match(r"^[\d.]+$", cols[0]) and cols[-1] not in ("total",):
            # % time, seconds, usecs/call, calls, [errors], syscall
            calls[cols[-1]] = int(cols[3])
        elif cols and cols[-1] == "total":
            total = int(cols[3])
    return total, calls


def machine():
    cpu = "unknown"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    sox = subprocess.run(["sox", "--version"], capture_output=True, text=True).stdout.strip()
    return (f"{cpu}, {os.cpu_count()} CPUs, {mem:.0f} GiB RAM, Linux {platform.release()}, "
            f"{sox}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--vorn", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--work", required=True, help="folder for inputs and outputs (~1.5 GB)")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--large-mib", type=int, default=256)
    ap.add_argument("--batch", type=int, default=200)
    ap.add_argument("--batch-seconds", type=float, default=3.0)
    ap.add_argument("--batch-rounds", type=int, default=3)
    ap.add_argument("--prepare-only", action="store_true", help="only generate the inputs")
    a = ap.parse_args()

    vorn = os.path.abspath(a.vorn)
    floor = os.path.abspath(a.floor)
    work = os.path.abspath(a.work)
    print(f"generating inputs in {work} ...", file=sys.stderr)
    inputs, mem = make_inputs(work, a.batch, a.batch_seconds, a.large_mib, [1, 64, a.large_mib])
    if a.prepare_only:
        return
    out = os.path.join(work, "out")
    os.makedirs(out, exist_ok=True)
    o1, o2, o3 = (os.path.join(out, n) for n in ("vorn.wav", "sox.wav", "floor.wav"))

    print(f"Machine: {machine()}\n")
    print(f"Rounds: {a.rounds} (large files), {a.batch_rounds} (batches), interleaved; "
          "medians; MB/s = 10^6 input bytes per second; peak RSS = largest over the rounds.\n")

    print("## Large files\n")
    print("| Format | Input | vorn s | sox s | floor s | vorn MB/s | sox MB/s | floor MB/s "
          "| vorn / sox | vorn / floor | vorn RSS KiB | sox RSS KiB | floor RSS KiB |")
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
    for name, _, _, frame in FORMATS:
        large, _, _ = inputs[name]
        size = os.path.getsize(large)
        print(f"  {name} ...", file=sys.stderr)
        r = run_case([
            ("vorn", f"{q(vorn)} -q {q(large)} {q(o1)}", [o1]),
            ("sox", sox_cmd(large, o2), [o2]),
            ("floor", f"{q(floor)} {frame} {q(large)} {q(o3)}", [o3]),
        ], a.rounds)
        (tv, mv), (ts, ms), (tf, mf) = r["vorn"], r["sox"], r["floor"]
        mbs = lambda t: size / t / 1e6
        print(f"| {name} | {size / MIB:.0f} MiB | {tv:.3f} | {ts:.3f} | {tf:.3f} | {mbs(tv):.0f} "
              f"| {mbs(ts):.0f} | {mbs(tf):.0f} | **{ts / tv:.1f}×** | **{tf / tv:.2f}** "
              f"| {mv} | {ms} | {mf} |")
    print("\nvorn / sox: how many times sox's throughput vorn reaches (target ≥ 5). "
          "vorn / floor: the share of the floor's throughput (target ≥ 0.85).\n")

    print(f"## Batches of {a.batch} prompts ({a.batch_seconds:g} s each)\n")
    print("| Format | Input | vorn per file s | sox per file s | vorn -d s | per file: vorn / sox "
          "| -d: vorn / sox per file | vorn -d MB/s | RSS KiB per file / -d / sox |")
    print("|---|---|---|---|---|---|---|---|---|")
    for name, _, _, frame in FORMATS:
        _, batch, _ = inputs[name]
        files = sorted(os.listdir(batch))
        size = sum(os.path.getsize(os.path.join(batch, f)) for f in files)
        print(f"  batch {name} ...", file=sys.stderr)
        od = os.path.join(out, "batch")
        os.makedirs(od, exist_ok=True)
        loop = lambda body: f"for f in {q(batch)}/*.wav; do {body} || exit 1; done"
        r = run_case([
            ("per", loop(f"{q(vorn)} -q \"$f\" {q(od)}/\"${{f##*/}}\""), [od]),
            ("sox", loop(f"sox \"$f\" -D -b 8 -e unsigned-integer {q(od)}/\"${{f##*/}}\" remix 1"), [od]),
            ("dir", f"{q(vorn)} -q -d {q(od)} {q(batch)}/*.wav", [od]),
        ], a.batch_rounds)
        (tp, mp), (ts, ms), (td, md) = r["per"], r["sox"], r["dir"]
        print(f"| {name} | {len(files)} files, {size / MIB:.1f} MiB | {tp:.3f} | {ts:.3f} | {td:.3f} "
              f"| **{ts / tp:.1f}×** | **{ts / td:.0f}×** | {size / td / 1e6:.0f} | {mp} / {md} / {ms} |")
    print("\nper file: vorn one process per file against sox one process per file (target ≥ 1). "
          "-d: all files in one vorn process against sox's per-file loop (target ≥ 20).\n")

    print("## Peak memory against input length (16-bit stereo)\n")
    print("| Input | vorn RSS KiB | sox RSS KiB | floor RSS KiB |")
    print("|---|---|---|---|")
    for mib, path in sorted(mem.items()):
        r = run_case([
            ("vorn", f"{q(vorn)} -q {q(path)} {q(o1)}", [o1]),
            ("sox", sox_cmd(path, o2), [o2]),
            ("floor", f"{q(floor)} 4 {q(path)} {q(o3)}", [o3]),
        ], 3)
        print(f"| {os.path.getsize(path) / MIB:.0f} MiB | {r['vorn'][1]} | {r['sox'][1]} | {r['floor'][1]} |")

    print("\n## System calls (`strace -c -f`)\n")
    print("| Run | total calls | read | write | lseek | other |")
    print("|---|---|---|---|---|---|")
    for name, _, _, frame in FORMATS:
        large, _, _ = inputs[name]
        for label, cmd in (("vorn", f"{q(vorn)} -q {q(large)} {q(o1)}"),
                           ("sox", sox_cmd(large, o2)),
                           ("floor", f"{q(floor)} {frame} {q(large)} {q(o3)}")):
            total, calls = syscalls(cmd)
            rd, wr, sk = (calls.get(k, 0) for k in ("read", "write", "lseek"))
            print(f"| {label}, {name}, {os.path.getsize(large) / MIB:.0f} MiB | {total} | {rd} | {wr} "
                  f"| {sk} | {total - rd - wr - sk} |")
    shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    main()
