#!/usr/bin/env bash
# Builds the Windows programs for i686 and x86_64 with mingw-w64, runs the
# engine tests under wine64, checks that both programs link statically, runs
# the end-to-end test of the window program under Xvfb and wine64, and zips
# each target.
#   tests/windows/run.sh [--screenshots DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
shots=
[ "${1:-}" = --screenshots ] && shots=$(mkdir -p "$2" && cd "$2" && pwd)

jobs=${VORN_JOBS:-2}
for preset in mingw-x64 mingw-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# The engine tests, the float mapping on the x87 unit and the portable
# toolkit on its backend in memory, under wine64.
export WINEPREFIX="$PWD/build-mingw-x64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes its prefix on first use and says so on the output, which the
# test discovery would read as test names: make it beforehand.
if [ ! -d "$WINEPREFIX" ]; then
  timeout 300 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  timeout 120 /usr/lib/wine/wineserver -w
fi
for tests in vorn_conversion_tests vorn_mapping_tests_x87 vorn_toolkit_tests vorn_resample_tests; do
  timeout 600 /usr/lib/wine/wine64 "build-mingw-x64/bin/$tests.exe" --gtest_brief=1
done
# The console program's resampling mode with its DLLs beside it: a 44.1 kHz
# stereo recording becomes a ready file.
smoke=$(mktemp -d)
sox -n -r 44100 -b 16 -c 2 "$smoke/in.wav" synth 1 sine 1000 vol 0.5
z="Z:${smoke//\//\\}"
timeout 120 /usr/lib/wine/wine64 build-mingw-x64/bin/vorn-wav-convert.exe -q -R "$z\\in.wav" "$z\\out.wav"
timeout 120 /usr/lib/wine/wine64 build-mingw-x64/bin/vorn-wav-convert.exe --check "$z\\out.wav"
rm -rf "$smoke"

# Static programs: nothing but Windows' own DLLs may be imported. This
# machine cannot run 32-bit programs, so this is the i686 build's check.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|advapi32|msvcrt|ole32|ws2_32|api-ms-win-[a-z0-9-]+)\.dll$'
for dir in build-mingw-i686 build-mingw-x64; do
  for exe in VornWavConverter.exe vorn-wav-convert.exe; do
    imports=$(objdump -p "$dir/bin/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z')
    [ -n "$imports" ] || { echo "$dir/bin/$exe: no import table found" >&2; exit 1; }
    # The console program's resampling mode uses the LGPL libraries as DLLs
    # beside it, so that users may replace them; they import only Windows'.
    allowed=$system_dlls
    if [ "$exe" = vorn-wav-convert.exe ]; then
      allowed="$system_dlls|^(libsndfile|libsoxr)\.dll\$"
      for dll in libsndfile libsoxr; do
        objdump -p "$dir/bin/$dll.dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | grep -Eqv "$system_dlls" &&
          { echo "$dir/bin/$dll.dll imports non-system DLLs" >&2; exit 1; }
      done
    fi
    if bad=$(grep -Ev "$allowed" <<<"$imports"); then
      echo "$dir/bin/$exe imports non-system DLLs: $bad" >&2
      exit 1
    fi
    echo "$dir/bin/$exe imports only: $(echo $imports)"
  done
done
objdump -f build-mingw-i686/bin/VornWavConverter.exe | grep -q 'file format pei-i386' ||
  { echo "the i686 program is not a 32-bit executable" >&2; exit 1; }

tests/windows/e2e.sh build-mingw-x64 $shots

for dir in build-mingw-i686 build-mingw-x64; do
  (cd "$dir" && cpack -G ZIP >/dev/null) && ls "$dir"/packages/*.zip
done
