#!/usr/bin/env bash
# Benchmarks the resampling mode against sox and ffmpeg doing the same job.
# Run by hand (not by CI):  bash bench/resample.sh [WORKDIR] [--rounds N]
# Needs sox, ffmpeg, python3 and /usr/bin/time. WORKDIR (default
# /tmp/vorn-resample-bench) gets about 1 GB of generated inputs, kept for the
# next run: delete it when done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="${1:-/tmp/vorn-resample-bench}"
shift || true
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target vorn-wav-convert >/dev/null
python3 "$here/resample.py" --vorn "$root/build/bin/vorn-wav-convert" --work "$work" "$@"
