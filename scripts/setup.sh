#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures and builds
# the default preset. Usage: scripts/setup.sh [build|test|all] [--packages-only]
#   build: what the programs need to build and run
#   test:  also what the tests need (sox, ffmpeg, Xvfb, xdotool, the Windows
#          and ARM cross-compilers, wine64 and qemu-user, clang for the fuzzer)
#          and what the release packages are made and checked with, and
#          stress-ng to try the window tests on a busy machine
#   bench: what bench/run.sh needs (Google Benchmark, GNU time, strace, sox)
#   --packages-only: install, but neither configure nor build
set -euo pipefail
cd "$(dirname "$0")/.."

build_packages=(cmake ninja-build g++ pkg-config libgtest-dev libfltk1.3-dev)
# The resampling mode links these (of FFmpeg, for AAC, ALAC, Opus in WebM
# and AMR, only the headers: it loads the libraries when a file needs them);
# dpkg-source and Debian's keyring fetch and unpack their sources for the
# Windows builds.
resample_packages=(libsndfile1-dev libsoxr-dev libebur128-dev libavformat-dev libavcodec-dev libavutil-dev)
resample_windows_packages=(dpkg-dev debian-archive-keyring)
# ccache: the many builds of the same sources (CI's presets, the release's
# export) compile each file once per machine (cmake/CompilerCache.cmake).
test_packages=(ccache sox ffmpeg espeak-ng xvfb xauth xdotool x11-utils imagemagick strace dosfstools fusefat exfatprogs exfat-fuse stress-ng
               clang libclang-rt-14-dev
               g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64 wine64 fonts-wine
               python3)
# The 32-bit Windows tests: Wine's i386 libraries, without their
# recommendations (tests/windows/wine32.sh unpacks the loader privately).
wine32_packages=(libwine:i386)
# The ARM Linux builds (tests/arm/run.sh and the arm64 and armhf packages):
# the cross compilers and qemu's user-mode emulation; the target's libraries
# come from Debian's archive into a private sysroot (scripts/arm-sysroot.sh).
arm_packages=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user)
release_packages=(dpkg-dev lintian desktop-file-utils appstream groff man-db file)
# The WebAssembly build and the web page's tests (node and npm come with the
# machine's nodejs); Firefox opens the single-file page from disk.
web_packages=(emscripten chromium firefox-esr nodejs)
# The window program on Linux: each way to the desktop's file dialog (the
# XDG portal with its GTK backend in a session bus of the test's own, GTK 3
# loaded by the program), GTK 2 beside it to show it is never loaded, and
# openbox for the frame tests; a font with Chinese characters for the
# program's own dialog to fall back on.
window_test_packages=(libgtk-3-0 libgtk2.0-0 dbus libglib2.0-bin xdg-desktop-portal xdg-desktop-portal-gtk openbox
                      fonts-droid-fallback)
# The engine's benchmark (bench/run.sh, by hand, not in the tests).
engine_bench_packages=(libbenchmark-dev time strace sox python3)
# The resampling mode's benchmark (bench/resample.sh, by hand).
resample_bench_packages=(sox ffmpeg python3 time python3-numpy espeak-ng)

wanted=("${build_packages[@]}" "${resample_packages[@]}")
case "${1:-build}" in
  build) ;;
  test|all) wanted+=("${test_packages[@]}" "${release_packages[@]}" "${web_packages[@]}" "${window_test_packages[@]}" "${resample_windows_packages[@]}" "${arm_packages[@]}") ;;
  bench) wanted+=("${engine_bench_packages[@]}" "${resample_bench_packages[@]}") ;;
  *) echo "usage: $0 [build|test|bench]" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi

if [[ ${1:-build} != build ]]; then
  missing=()
  for package in "${wine32_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
fi

[[ "${2:-}" == --packages-only ]] && exit 0
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)"
