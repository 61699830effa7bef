#!/usr/bin/env bash
# Builds the Windows libraries and makes the ARM sysroots that the later test
# stages need, for a machine that has not made them yet:
#
#   scripts/prefetch.sh [windows] [arm]
#
# scripts/test.sh starts it in the background at the lowest priority, so that
# the sysroots' downloads and the builds' serial parts (configure scripts)
# use what the native and WebAssembly tests leave idle. Each stage's own
# build then finds its library made, or waits on the recipe's lock for the
# one under way. On a machine that has them it ends within seconds. A
# failure here is not reported: the stage that needs the library builds it
# again and fails there, with its log.
cd "$(dirname "$0")/.."
for kind in "$@"; do
  case $kind in
    windows)
      for triple in x86_64-w64-mingw32 i686-w64-mingw32; do
        scripts/windows-libs.sh "$triple" >/dev/null
        scripts/windows-ffmpeg.sh "$triple" >/dev/null
      done &
      ;;
    arm)
      for arch in arm64 armhf; do scripts/arm-sysroot.sh "$arch" >/dev/null; done &
      ;;
    *) echo "prefetch: unknown kind $kind" >&2; exit 2 ;;
  esac
done
wait
exit 0
