#!/usr/bin/env bash
# What flushing each output to the medium before it takes its name costs: a
# `-d` batch of 1,000 prompts of 3 s (16 kHz 16-bit mono) into a fresh folder
# and onto the outputs of the round before, on tmpfs and on a disk, with the
# converter under test against one built without the flushes. Run by hand
# (not by CI):
#   bash bench/staging.sh NEW-CONVERTER BASELINE-CONVERTER [DISK-DIR] [TMPFS-DIR] [ROUNDS]
# BASELINE-CONVERTER: the same program before the flushes (e.g. built from
# the commit before them). DISK-DIR defaults to a folder under the checkout,
# TMPFS-DIR to /dev/shm. Prints a Markdown table of medians of wall and CPU
# time (user + system, from wait4) over ROUNDS (default 5) interleaved rounds.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
new=$1
baseline=$2
disk="${3:-$(dirname "$here")/build/staging-bench}"
tmpfs="${4:-/dev/shm/vorn-staging-bench}"
rounds="${5:-5}"
exec python3 - "$new" "$baseline" "$disk" "$tmpfs" "$rounds" <<'PY'
import os, shutil, statistics, struct, subprocess, sys, time

new, baseline, disk, tmpfs, rounds = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
count, seconds, rate = 1000, 3, 16000

def prompt(seed):
    n = seconds * rate
    samples = struct.pack('<%dh' % n, *(((i * 37 + seed) % 2000) - 1000 for i in range(n)))
    return (b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' + struct.pack('<I', len(samples)) + samples)

def prepare(root):
    inputs = os.path.join(root, 'in')
    if not os.path.isdir(inputs) or len(os.listdir(inputs)) != count:
        shutil.rmtree(root, ignore_errors=True)
        os.makedirs(inputs)
        kinds = [prompt(seed) for seed in range(10)]
        for i in range(count):
            with open(os.path.join(inputs, 'prompt%04d.wav' % i), 'wb') as f:
                f.write(kinds[i % 10])
    return sorted(os.path.join(inputs, name) for name in os.listdir(inputs))

def run(program, inputs, out):
    start = time.perf_counter()
    child = subprocess.Popen([program, '-q', '-d', out] + inputs)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit('%s failed: %d' % (program, status))
    return wall, usage.ru_utime + usage.ru_stime

print('| file system | outputs | without flushes: wall, CPU | with flushes: wall, CPU | wall ratio |')
print('|---|---|---|---|---|')
for label, root in (('tmpfs', tmpfs), ('disk (ext4)', disk)):
    inputs = prepare(root)
    for mode in ('fresh folder', 'replacing'):
        times = {new: [], baseline: []}
        for _ in range(rounds + 1):  # the first round warms the caches and is dropped
            for program in (baseline, new):
                out = os.path.join(root, 'out')
                if mode == 'fresh folder':
                    shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out, exist_ok=True)
                times[program].append(run(program, inputs, out))
        med = {p: (statistics.median(w for w, _ in t[1:]), statistics.median(c for _, c in t[1:])) for p, t in times.items()}
        print('| %s | %s | %.0f ms, %.0f ms | %.0f ms, %.0f ms | %.2f |' % (
            label, mode, med[baseline][0] * 1000, med[baseline][1] * 1000, med[new][0] * 1000, med[new][1] * 1000,
            med[new][0] / med[baseline][0]))
    shutil.rmtree(root, ignore_errors=True)
PY
