#!/usr/bin/env bash
# Benchmarks vorn-wav-convert against sox and the I/O floor, and the per-block
# kernels with Google Benchmark. Run by hand (not by CI):
#   bash bench/run.sh [WORKDIR] [extra bench.py options, e.g. --rounds 7]
# Needs: sox, strace, time (/usr/bin/time), python3, cc, libbenchmark-dev
# (scripts/setup.sh bench installs them).
# WORKDIR (default /tmp/vorn-bench) gets about 1.5 GB of generated inputs;
# it is kept for the next run: delete it when done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="${1:-/tmp/vorn-bench}"
shift || true
build="$root/build-bench"

cmake --preset default -B "$build" -DVORN_BUILD_GUI=OFF -DVORN_BUILD_BENCHMARKS=ON >/dev/null
cmake --build "$build" --target vorn-wav-convert vorn_kernel_benchmark >/dev/null
mkdir -p "$work"
cc -O2 -o "$work/floor" "$here/floor.c"

python3 "$here/bench.py" --vorn "$build/bin/vorn-wav-convert" --floor "$work/floor" --work "$work" "$@"

echo
echo "## Per-block kernels (Google Benchmark)"
echo
echo '```'
"$build/bin/vorn_kernel_benchmark" --benchmark_min_time=0.5 2>&1
echo '```'
