#!/usr/bin/env bash
# Serves the web page (build-wasm/web, made by `cmake --build --preset wasm`)
# on 127.0.0.1 for trying it in a browser. Usage: scripts/serve-web.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
[[ -f build-wasm/web/index.html ]] || { echo "build-wasm/web is missing: cmake --preset wasm && cmake --build --preset wasm" >&2; exit 1; }
echo "Open http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-wasm/web
