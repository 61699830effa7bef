#!/usr/bin/env bash
# Times the window program's conversion of a 256 MiB input against the
# command-line converter's, on the same file, in one run: on Linux (FLTK under
# Xvfb) and under wine64 (the x86_64 Windows build), each pair alternated
# nine times; prints the medians and their ratio.
#   tests/toolkit/window-benchmark.sh [LINUX_BUILD] [WINDOWS_BUILD]
# (default build and build-mingw-x64; a missing build is skipped)
set -euo pipefail
cd "$(dirname "$0")/../.."
linux=${1:-build}
windows=${2:-build-mingw-x64}
# In memory where possible: the disk would time itself, not the programs.
work=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo /tmp)/vorn-window-bench.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# 256 MiB of 16-bit mono samples, 262144 blocks and progress steps; and
# one block, for what each program costs before and after converting.
python3 - "$work/input.wav" "$work/small.wav" <<'PY'
import os, struct, sys
fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 16000, 32000, 2, 16)
with open(sys.argv[2], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + len(fmt) + 8 + 1024) + b"WAVE" + fmt + b"data" + struct.pack("<I", 1024) + bytes(1024))
length = 256 * 1024 * 1024
fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 16000, 32000, 2, 16)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + len(fmt) + 8 + length) + b"WAVE" + fmt + b"data" + struct.pack("<I", length))
    chunk = os.urandom(1 << 20)
    for _ in range(length >> 20):
        f.write(chunk)
PY

for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Prints the seconds the command took of the processor, its own and the X
# server's drawing for it (the machine may be shared: the wall clock would
# time the neighbours), then the wall-clock seconds.
xvfb_ticks() { awk '{ print $14 + $15 }' "/proc/${pids[0]}/stat"; }
# The program's own seconds come from the kernel's account of the child
# (microseconds; the shell's `times` counts in 10 ms ticks, as coarse as
# the whole conversion on Linux).
seconds() {
  local start=$EPOCHREALTIME x0 x1 cpu
  x0=$(xvfb_ticks)
  cpu=$(python3 -c '
import resource, subprocess, sys
def spent():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime
before = spent()  # what python itself may have run on starting
if subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode: sys.exit(1)
print(spent() - before)' "$@") || { echo "failed: $*" >&2; exit 1; }
  x1=$(xvfb_ticks)
  awk -v c="$cpu" -v x=$((x1 - x0)) -v hz="$(getconf CLK_TCK)" -v a="$start" -v b="$EPOCHREALTIME" \
    'BEGIN { printf "%.3f/%.3f", c + x / hz, b - a }'
}
# The median of nine "cpu/wall" pairs, by processor time.
median() { sort -t/ -k1 -n | sed -n 5p; }

# Runs both programs on the large and the small input, nine times by
# turns. The conversion's cost is the large run's less the small one's: so
# the programs' start (seconds under Wine) does not hide it.
compare() {
  local label=$1 window=$2 cli=$3 prefix=$4 i
  local -A runs
  [ -n "$prefix" ] && prefix=("$prefix") || prefix=()
  for i in 1 2 3 4 5 6 7 8 9; do
    for input in input small; do
      # Each program makes its output anew: neither pays for the other's.
      rm -f "$work/window.wav" "$work/cli.wav"
      runs[window-$input]+=" $(seconds "${prefix[@]}" "$window" "$(path "$work/$input.wav")" "$(path "$work/window.wav")")"
      [ $input = input ] && cp "$work/window.wav" "$work/window-input.wav"
      runs[cli-$input]+=" $(seconds "${prefix[@]}" "$cli" -q "$(path "$work/$input.wav")" "$(path "$work/cli.wav")")"
      [ $input = input ] && { cmp "$work/window-input.wav" "$work/cli.wav" || { echo "$label: the outputs differ" >&2; exit 1; }; }
    done
  done
  local key
  declare -A m
  for key in window-input window-small cli-input cli-small; do
    m[$key]=$(tr ' ' '\n' <<<"${runs[$key]}" | sed '/^$/d' | median)
  done
  awk -v label="$label" -v wi="${m[window-input]}" -v ws="${m[window-small]}" -v ci="${m[cli-input]}" -v cs="${m[cli-small]}" '
    function cpu(x) { split(x, p, "/"); return p[1] }
    BEGIN {
      w = cpu(wi) - cpu(ws); c = cpu(ci) - cpu(cs)
      printf "%s: 256 MiB converted in %.3f s by the window, %.3f s by the command line: ratio %.2f\n", label, w, c, w / c
      printf "%s: whole runs (processor/wall seconds, medians of nine): window %s, command line %s; one block: window %s, command line %s\n", label, wi, ci, ws, cs
    }'
}

if [ -x "$linux/bin/vorn_window_conversion_bench" ]; then
  path() { echo "$1"; }
  compare Linux "$linux/bin/vorn_window_conversion_bench" "$linux/bin/vorn-wav-convert" ""
fi
if [ -f "$windows/bin/vorn_window_conversion_bench.exe" ] && [ -x /usr/lib/wine/wine64 ]; then
  export WINEPREFIX="$(cd "$windows" && pwd)/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  path() { echo "Z:${1//\//\\}"; }
  # A session of the prefix started without this display would be joined.
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  /usr/lib/wine/wineserver -w 2>/dev/null || true
  compare wine64 "$windows/bin/vorn_window_conversion_bench.exe" "$windows/bin/vorn-wav-convert.exe" /usr/lib/wine/wine64
  /usr/lib/wine/wineserver -k 2>/dev/null || true
fi
