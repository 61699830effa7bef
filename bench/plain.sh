#!/usr/bin/env bash
# The plain mode (no -R) of one converter against another, in one run: long
# 16-bit and float WAV files (mono and stereo) into /dev/null and into a file,
# and a `-d` batch of 1,000 prompts of 3 s, on tmpfs and on a disk. The batch
# runs a third time as the new converter under eatmydata (Debian package
# `eatmydata`, which turns fsync into nothing), so what flushing each output
# to the medium costs shows apart from the rest. Run by hand (not by CI):
#   bash bench/plain.sh BASELINE-CONVERTER NEW-CONVERTER [DISK-DIR] [TMPFS-DIR] [ROUNDS] [LARGE-MIB]
# For example, against b5cb4f7:
#   git worktree add /tmp/b5 b5cb4f7
#   (cd /tmp/b5 && cmake --preset default -DVORN_BUILD_GUI=OFF && cmake --build build --target vorn-wav-convert)
#   cmake --build build --target vorn-wav-convert
#   bash bench/plain.sh /tmp/b5/build/bin/vorn-wav-convert build/bin/vorn-wav-convert
# DISK-DIR defaults to a folder under the checkout's build/, TMPFS-DIR to
# /dev/shm/vorn-plain-bench; both are removed at the end. ROUNDS (default 5)
# interleaved rounds after one that warms the caches and is dropped; the
# programs take turns within each round. LARGE-MIB (default 128) is the long
# files' sample data. Prints Markdown tables: min and median of wall and CPU
# time (user + system, from wait4), peak resident memory (/usr/bin/time, one
# run more each), the ratios.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
baseline=$1
new=$2
disk="${3:-$(dirname "$here")/build/plain-bench}"
tmpfs="${4:-/dev/shm/vorn-plain-bench}"
rounds="${5:-5}"
large_mib="${6:-128}"
command -v eatmydata >/dev/null || { echo "bench/plain.sh needs eatmydata (apt-get install eatmydata)" >&2; exit 1; }
exec python3 - "$baseline" "$new" "$disk" "$tmpfs" "$rounds" "$large_mib" <<'PY'
import os, random, shutil, statistics, struct, subprocess, sys, tempfile, time

baseline, new, disk, tmpfs = sys.argv[1:5]
rounds, large_mib = int(sys.argv[5]), int(sys.argv[6])
rate = 16000
count, seconds = 1000, 3
formats = [  # name, format code, channels, bits
    ('16-bit mono', 1, 1, 16), ('16-bit stereo', 1, 2, 16), ('float mono', 3, 1, 32), ('float stereo', 3, 2, 32)]

def header(code, channels, bits, size):
    align = channels * bits // 8
    return (b'RIFF' + struct.pack('<I', 36 + size) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, code, channels, rate, rate * align, align, bits) + b'data' + struct.pack('<I', size))

def write_large(path, code, channels, bits):
    # Noise within full scale, one 1 MiB block repeated: the mapping's cost
    # does not depend on the values beyond their range.
    rng = random.Random(code * 10 + channels)
    block = 1 << 20
    if bits == 16:
        data = struct.pack('<%dh' % (block // 2), *(rng.randint(-29000, 29000) for _ in range(block // 2)))
    else:
        data = struct.pack('<%df' % (block // 4), *(rng.uniform(-0.9, 0.9) for _ in range(block // 4)))
    with open(path, 'wb') as f:
        f.write(header(code, channels, bits, large_mib * block))
        for _ in range(large_mib):
            f.write(data)

def prompt(seed):
    n = seconds * rate
    samples = struct.pack('<%dh' % n, *(((i * 37 + seed) % 2000) - 1000 for i in range(n)))
    return header(1, 1, 16, len(samples)) + samples

def prepare(root):
    shutil.rmtree(root, ignore_errors=True)
    inputs = os.path.join(root, 'in')
    os.makedirs(inputs)
    kinds = [prompt(seed) for seed in range(10)]
    for i in range(count):
        with open(os.path.join(inputs, 'prompt%04d.wav' % i), 'wb') as f:
            f.write(kinds[i % 10])
    large = {}
    for name, code, channels, bits in formats:
        large[name] = os.path.join(root, name.replace(' ', '-') + '.wav')
        write_large(large[name], code, channels, bits)
    return sorted(os.path.join(inputs, name) for name in os.listdir(inputs)), large

def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit('%s failed: %d' % (' '.join(argv[:4]), status))
    return wall, usage.ru_utime + usage.ru_stime

def peak_kib(argv):
    # From /usr/bin/time, in a run of its own: wait4's maximum would count
    # this script's pages that the child held between fork and exec.
    with tempfile.NamedTemporaryFile('r', suffix='.rss') as rss:
        subprocess.run(['/usr/bin/time', '-f', '%M', '-o', rss.name] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        return int(rss.read().split()[-1])

def measure(programs, prepare_output, argv_for):
    """programs: {label: argv prefix}. Interleaved rounds, the first dropped."""
    times = {label: [] for label in programs}
    labels = list(programs)
    for r in range(rounds + 1):
        for label in labels[r % len(labels):] + labels[:r % len(labels)]:
            prepare_output()
            times[label].append(run(programs[label] + argv_for()))
    peaks = {}
    for label in labels:
        prepare_output()
        peaks[label] = peak_kib(programs[label] + argv_for())
    return {label: (t[1:], peaks[label]) for label, t in times.items()}

def stats(result):
    samples, peak = result
    wall = [w for w, _ in samples]
    cpu = [c for _, c in samples]
    return min(wall), statistics.median(wall), min(cpu), statistics.median(cpu), peak

plain = {'baseline': [baseline], 'new': [new]}
rows = []
for fs_label, root in (('tmpfs', tmpfs), ('disk', disk)):
    inputs, large = prepare(root)
    out_file = os.path.join(root, 'out.wav')
    out_dir = os.path.join(root, 'out')
    for name, _, _, _ in formats:
        for target, dest in (('/dev/null', '/dev/null'), ('a file', out_file)):
            def fresh(dest=dest):
                if dest != '/dev/null' and os.path.exists(dest):
                    os.remove(dest)
            rows.append((fs_label, name + ' ' + str(large_mib) + ' MiB', target,
                         measure(plain, fresh, lambda name=name, dest=dest: ['-q', large[name], dest])))
    def fresh_dir():
        shutil.rmtree(out_dir, ignore_errors=True)
        os.makedirs(out_dir)
    batch = dict(plain, **{'new, fsync off': ['eatmydata', new]})
    rows.append((fs_label, '%d prompts of %d s, -d' % (count, seconds), 'a fresh folder',
                 measure(batch, fresh_dir, lambda: ['-q', '-d', out_dir] + inputs)))
    shutil.rmtree(root, ignore_errors=True)

def ms(s):
    return '{:,.0f}'.format(s * 1000)

print('| file system | input | output | program | wall min, median (ms) | CPU min, median (ms) | peak RSS (KiB) |')
print('|---|---|---|---|---|---|---|')
for fs_label, what, target, result in rows:
    for label, measured in result.items():
        wmin, wmed, cmin, cmed, rss = stats(measured)
        print('| %s | %s | %s | %s | %s, %s | %s, %s | {:,} |'.format(rss) % (
            fs_label, what, target, label, ms(wmin), ms(wmed), ms(cmin), ms(cmed)))
print()
print('| file system | input | output | new / baseline: wall min, median | CPU min, median | fsync cost: new / new with fsync off, wall median | CPU median |')
print('|---|---|---|---|---|---|---|')
for fs_label, what, target, result in rows:
    b, n = stats(result['baseline']), stats(result['new'])
    line = '| %s | %s | %s | %.2f, %.2f | %.2f, %.2f |' % (fs_label, what, target, n[0] / b[0], n[1] / b[1], n[2] / b[2], n[3] / b[3])
    if 'new, fsync off' in result:
        o = stats(result['new, fsync off'])
        line += ' %.2f (%s ms per output) | %.2f |' % (n[1] / o[1], '{:.1f}'.format((n[1] - o[1]) * 1000 / count), n[3] / o[3])
    else:
        line += ' | |'
    print(line)
PY
