#!/usr/bin/env bash
# Installs what is missing, builds the window program and starts it. Without
# a display it builds the command-line converter instead and converts the
# bundled example with it, so the build can be tried on a server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build --packages-only
cmake --preset default >/dev/null
if [[ -n "${DISPLAY:-}" ]]; then
  cmake --build --preset default -j 2 --target vorn-wav-converter
  exec build/bin/vorn-wav-converter "$@"
fi
cmake --build --preset default -j 2 --target vorn-wav-convert
echo "No display: converting the example examples/announcement-stereo.wav with the command-line converter" >&2
build/bin/vorn-wav-convert examples/announcement-stereo.wav build/announcement-8bit.wav
echo "The converted example is $PWD/build/announcement-8bit.wav (16 kHz, 8-bit, mono)."
