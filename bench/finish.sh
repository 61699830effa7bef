#!/usr/bin/env bash
# Benchmarks --finish: its sound and speed against plain -R and against the
# best sox and ffmpeg chains for the same job (bench/finish.py). Run by hand
# (not by CI):
#   bash bench/finish.sh [WORKDIR] [--rounds N] [--hum-phase DEGREES] [--sound-only]
# Needs sox, ffmpeg, espeak-ng, libebur128, Debian's python3 with
# python3-numpy and /usr/bin/time (scripts/setup.sh bench). WORKDIR (default
# /tmp/vorn-finish-bench) gets about 200 MB of generated inputs, kept for the
# next run: delete it when done.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="${1:-/tmp/vorn-finish-bench}"
shift || true
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target vorn-wav-convert >/dev/null
/usr/bin/python3 "$here/finish.py" --vorn "$root/build/bin/vorn-wav-convert" --work "$work" "$@"
