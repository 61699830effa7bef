#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the engine and
# command-line tests, the window tests under Xvfb, the WebAssembly build with
# its web page, and, where the cross-compilers and their emulators are
# present, the Windows tests under wine64 and the ARM Linux tests under
# qemu-user.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step's time, at the end (and into $VORN_STAGE_TIMES when CI names a file).
started=$SECONDS
times=()
step() {  # NAME COMMAND...
  local name=$1 from=$SECONDS status=0
  shift
  "$@" || status=$?
  times+=("$(printf '%6d s  %s%s' $((SECONDS - from)) "$name" "$( ((status == 0)) || echo "  (FAILED)")")")
  return "$status"
}
summary() {
  local line
  echo "test.sh: step times"
  for line in "${times[@]}"; do
    echo "$line"
    [[ -z ${VORN_STAGE_TIMES:-} ]] || echo "  $line" >>"$VORN_STAGE_TIMES"
  done
  printf '%6d s  in all\n' $((SECONDS - started))
}
trap summary EXIT

windows_tools() {
  [[ -x tests/windows/run.sh ]] && command -v x86_64-w64-mingw32-g++ >/dev/null &&
    command -v i686-w64-mingw32-g++ >/dev/null && [[ -x /usr/lib/wine/wine64 ]]
}
arm_tools() {
  [[ -x tests/arm/run.sh ]] && command -v aarch64-linux-gnu-g++ >/dev/null &&
    command -v arm-linux-gnueabihf-g++ >/dev/null && command -v qemu-aarch64 >/dev/null && command -v qemu-arm >/dev/null
}

step "packages and the native build" scripts/setup.sh test

# A new machine builds the Windows libraries and downloads the ARM sysroots
# once: started now, in the background at the lowest priority, they overlap
# the native and WebAssembly tests instead of following them. Stopped with
# this script, should it end first (a killed build leaves only its partial
# folder, which the next one removes).
prefetch=()
if windows_tools; then prefetch+=(windows); fi
if arm_tools; then prefetch+=(arm); fi
prefetch_pid=
if ((${#prefetch[@]})); then
  mkdir -p build
  setsid nice -n 19 scripts/prefetch.sh "${prefetch[@]}" >build/prefetch.log 2>&1 &
  prefetch_pid=$!
fi
stop_prefetch() {
  [[ -z $prefetch_pid ]] || kill -- "-$prefetch_pid" 2>/dev/null || true
  summary
}
trap stop_prefetch EXIT

step "native tests" ctest --preset default -j 2
step "WebAssembly build and tests" tests/web/run.sh

if windows_tools; then
  step "Windows x64 and i686 builds and tests" tests/windows/run.sh
fi

if arm_tools; then
  step "ARM arm64 and armhf builds and tests" tests/arm/run.sh
fi
