#!/usr/bin/env bash
# Installs what is missing, builds, and starts the VORN WAV file converter.
# Without a display it converts the bundled example with the command-line
# converter instead, so the build can be tried on a server.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh build
if [[ -n "${DISPLAY:-}" && -x build/bin/vorn-wav-converter ]]; then
  exec build/bin/vorn-wav-converter "$@"
fi
echo "No display: converting examples/announcement-stereo.wav to build/announcement-8bit.wav" >&2
exec build/bin/vorn-wav-convert examples/announcement-stereo.wav build/announcement-8bit.wav
