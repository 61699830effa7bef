#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine and
# command-line tests, the window tests under Xvfb, the WebAssembly build with
# its web page, and, where the cross-compilers and wine64 are present, the
# Windows tests.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh test
ctest --preset default -j 2
tests/web/run.sh

if [[ -x tests/windows/run.sh ]] && command -v x86_64-w64-mingw32-g++ >/dev/null &&
   command -v i686-w64-mingw32-g++ >/dev/null && [[ -x /usr/lib/wine/wine64 ]]; then
  tests/windows/run.sh
fi
