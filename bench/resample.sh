#!/usr/bin/env bash
# Benchmarks the resampling mode against sox and ffmpeg doing the same job:
# first the sound (bench/resample_quality.py), then the speed
# (bench/resample.py). Run by hand (not by CI):
#   bash bench/resample.sh [WORKDIR] [--rounds N]
# Needs sox, ffmpeg, espeak-ng, Debian's python3 with python3-numpy and
# /usr/bin/time (scripts/setup.sh bench). WORKDIR (default
# /tmp/vorn-resample-bench) gets about 400 MB of generated inputs, kept for
# the next run: delete it when done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="${1:-/tmp/vorn-resample-bench}"
shift || true
# Debian's interpreter, whatever else is first on PATH: numpy comes from
# python3-numpy.
python=/usr/bin/python3
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target vorn-wav-convert >/dev/null
"$python" "$here/resample_quality.py" --vorn "$root/build/bin/vorn-wav-convert" --work "$work"
echo
"$python" "$here/resample.py" --vorn "$root/build/bin/vorn-wav-convert" --work "$work" "$@"
