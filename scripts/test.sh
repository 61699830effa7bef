#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine and
# command-line tests, the window tests under Xvfb, the WebAssembly build with
# its web page, and, where the cross-compilers and their emulators are
# present, the Windows tests under wine64 and the ARM Linux tests under
# qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
ctest --preset default -j 2
tests/web/run.sh

if [[ -x tests/windows/run.sh ]] && command -v x86_64-w64-mingw32-g++ >/dev/null &&
   command -v i686-w64-mingw32-g++ >/dev/null && [[ -x /usr/lib/wine/wine64 ]]; then
  tests/windows/run.sh
fi

if [[ -x tests/arm/run.sh ]] && command -v aarch64-linux-gnu-g++ >/dev/null &&
   command -v arm-linux-gnueabihf-g++ >/dev/null && command -v qemu-aarch64 >/dev/null && command -v qemu-arm >/dev/null; then
  tests/arm/run.sh
fi
