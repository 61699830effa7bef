#!/usr/bin/env bash
# The WebAssembly build and its tests: the engine and command-line tests built
# with emscripten and run under node (the command-line tests start the node
# converter), then the web page end to end in headless Chromium against the
# native converter's bytes (build/ must hold it: scripts/setup.sh builds it).
set -euo pipefail
cd "$(dirname "$0")/../.."
started=$SECONDS

# The zip library the page ships and the browser driver of the test, as
# package-lock.json pins them.
if [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi

cmake --preset wasm >/dev/null
cmake --build --preset wasm -j 2
# The wasm test preset leaves out four tests that check the host system
# rather than the engine, and that node's file-system emulation cannot stage:
# counting open descriptors in /proc, a hard link, and 4 GiB sparse files
# made with resize_file (the node converter was checked on one by hand).
# Of the resampling mode's, three: a FIFO as the output (node's emulation
# lets it seek), the libraries loaded on demand (here they are linked in),
# and the help's formats, whose test writes its MP3 through libsndfile, built
# here without an MP3 encoder (the page's test reads an MP3 that ffmpeg made).
ctest --preset wasm -j 2
timeout 600 node --test --test-concurrency=1 tests/web/
echo "WebAssembly build and tests: $((SECONDS - started)) s"
