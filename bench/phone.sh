#!/usr/bin/env bash
# Benchmarks the resampling mode on a phone's AAC recording against ffmpeg,
# and a WAV prompt's start-up against the build of BASE (a revision before
# FFmpeg's decoder; default: the branch's merge base with main), in one run
# (bench/phone.py). Run by hand (not by CI):
#   bash bench/phone.sh [WORKDIR] [BASE] [--rounds N]
# Needs sox, ffmpeg, python3 and /usr/bin/time (scripts/setup.sh bench).
# WORKDIR (default /tmp/vorn-phone-bench) keeps the inputs and BASE's build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
work="${1:-/tmp/vorn-phone-bench}"
base="${2:-$(git -C "$root" merge-base HEAD main)}"
shift 2 || shift $# || true
mkdir -p "$work"
cmake --preset default -S "$root" >/dev/null
cmake --build --preset default --target vorn-wav-convert >/dev/null
# BASE's sources, exported rather than checked out, built beside the inputs.
if [[ ! -x $work/base-$base/build/bin/vorn-wav-convert ]]; then
  rm -rf "$work/base-$base"
  mkdir -p "$work/base-$base"
  git -C "$root" archive "$base" | tar -x -C "$work/base-$base"
  (cd "$work/base-$base" && cmake --preset default >/dev/null && cmake --build --preset default -j 2 --target vorn-wav-convert >/dev/null)
fi
/usr/bin/python3 "$here/phone.py" --vorn "$root/build/bin/vorn-wav-convert" \
  --base "$work/base-$base/build/bin/vorn-wav-convert" --work "$work" "$@"
