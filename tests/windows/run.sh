#!/usr/bin/env bash
# Builds the Windows programs for i686 and x86_64 with mingw-w64; runs the
# engine and toolkit tests under wine64 and the 32-bit engine, mapping and
# fault tests under qemu-i386; checks what the shipped programs import, their
# headers and resources; runs the window tests and the end-to-end test of the
# window program under Xvfb, for x86_64 and for i686; and zips each target.
#   tests/windows/run.sh [--screenshots DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
shots=
[ "${1:-}" = --screenshots ] && shots=$(mkdir -p "$2" && cd "$2" && pwd)

jobs=${VORN_JOBS:-2}
source tests/support/emulator.sh
for preset in mingw-x64 mingw-i686; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

# The engine tests, the float mapping on the x87 unit, the portable toolkit
# on its backend in memory and FFmpeg's DLLs, under wine64.
export WINEPREFIX="$PWD/build-mingw-x64/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine makes its prefix on first use and says so on the output, which the
# test discovery would read as test names: make it beforehand.
if [ ! -d "$WINEPREFIX" ]; then
  timeout 300 /usr/lib/wine/wine64 wineboot --init >/dev/null 2>&1
  timeout 120 /usr/lib/wine/wineserver -w
fi
# Wine's server stays up for the whole run: a program started just as it
# shut down after the one before would lose its connection.
/usr/lib/wine/wineserver -p
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
for tests in vorn_conversion_tests vorn_mapping_tests_x87 vorn_toolkit_tests vorn_toolkit_core_tests vorn_resample_tests \
             vorn_ffmpeg_dll_tests; do
  log="build-mingw-x64/$tests.log"
  if ! run_emulated "x64 $tests" "$log" timeout 600 /usr/lib/wine/wine64 "build-mingw-x64/bin/$tests.exe" --gtest_brief=1; then
    cat "$log"; echo "x64 $tests failed under wine64" >&2; exit 1
  fi
  grep -E '^\[  PASSED  \]' "$log" | sed "s/^/x64 $tests: /"
done
# The console program's resampling mode with its DLLs beside it: a 44.1 kHz
# stereo recording becomes a ready file.
smoke=$(mktemp -d)
sox -n -r 44100 -b 16 -c 2 "$smoke/in.wav" synth 1 sine 1000 vol 0.5
z="Z:${smoke//\//\\}"
timeout 120 /usr/lib/wine/wine64 build-mingw-x64/bin/vorn-wav-convert.exe -q -R "$z\\in.wav" "$z\\out.wav"
timeout 120 /usr/lib/wine/wine64 build-mingw-x64/bin/vorn-wav-convert.exe --check "$z\\out.wav"
rm -rf "$smoke"

# The Linux build's console program, that the Windows ones are compared with.
[ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
# The end-to-end tests type with vorn_gui_keyboard's help.
cmake --build --preset default -j "$jobs" --target vorn-wav-convert vorn_gui_keyboard >/dev/null
linux_program=$PWD/build/bin/vorn-wav-convert
# Every recording format the Linux build reads, with its bytes.
tests/windows/formats.sh build-mingw-x64 "$linux_program"

# The 32-bit build, under Debian's 32-bit Wine loader in qemu-i386 user
# emulation (tests/windows/wine32.sh): the same engine and mapping tests,
# FFmpeg's DLLs and the fault tests. Each program takes some 15 s just to start there.
wine32=$(tests/windows/wine32.sh build-wine32)
(
  export WINEPREFIX="$PWD/build-mingw-i686/wine-prefix"
  if [ ! -d "$WINEPREFIX" ]; then
    timeout 600 "$wine32" wineboot --init >/dev/null 2>&1
    timeout 120 "$(dirname "$wine32")/wineserver" -w
  fi
  # Output goes to files: through a pipe, the emulated loader's output can
  # stall.
  for tests in vorn_conversion_tests vorn_mapping_tests_x87 vorn_robustness_tests vorn_ffmpeg_dll_tests; do
    log="build-mingw-i686/$tests.log"
    if ! run_emulated "i686 $tests" "$log" timeout 900 "$wine32" "build-mingw-i686/bin/$tests.exe" --gtest_brief=1; then
      cat "$log"; echo "i686 $tests failed under qemu-i386" >&2; exit 1
    fi
    grep -E '^\[  PASSED  \]' "$log" | sed "s/^/i686 $tests: /"
  done
  tests/windows/formats.sh build-mingw-i686 "$linux_program" "$wine32"
)

# The shipped programs: static (nothing but Windows' own DLLs), nothing
# newer than Windows 7 imported and the headers saying 6.1, stripped, and
# both with the icon and a version resource with the copyright.
system_dlls='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|advapi32|msvcrt|ole32|ws2_32|bcrypt)\.dll$'
newer=$(grep -v '^#' tests/windows/newer-than-windows-7.txt | sed '/^$/d')
imports_of() {  # "dll:function" for every import of a PE file
  awk '/^[[:space:]]*DLL Name:/ {dll = tolower($3); next}
       dll != "" && /^[[:space:]]*[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[A-Za-z_]/ {print dll ":" $3}
       /^[[:space:]]*$/ && dll != "" {dll = ""}' <(objdump -p "$1")
}
check_windows_7_imports() {  # FILE IMPORTS: fails on an import that Windows 7 lacks
  while read -r name; do
    case $name in
      *.dll) pattern="^${name//\*/.*}:" ;;
      *) pattern=":${name}\$" ;;
    esac
    if found=$(grep -iE "$pattern" <<<"$2"); then
      echo "$1 imports what Windows 7 lacks: $found" >&2; return 1
    fi
  done <<<"$newer"
}
# The DLLs the console program needs beside it, found by following the
# imports from it and from FFmpeg's libavformat, which the mode loads only
# for a file that needs it: the resampling mode's libraries, the codecs
# libsndfile reads with, and FFmpeg's four. Each imports only Windows' DLLs
# and DLLs that are there, and nothing Windows 7 lacks, and is stripped. The
# zips must hold exactly these (checked below).
declare -A needed_dlls=()
for dir in build-mingw-i686 build-mingw-x64; do
  declare -A needed=()
  avformat=$(compgen -G "$dir/bin/avformat-*.dll") || { echo "$dir/bin lacks FFmpeg's avformat DLL" >&2; exit 1; }
  avformat=$(basename "$avformat")
  needed[${avformat,,}]=1
  pending=(vorn-wav-convert.exe "$avformat")
  while ((${#pending[@]})); do
    file=${pending[0]}; pending=("${pending[@]:1}")
    # Imports name DLLs in any case of letters, as Windows finds them.
    path=$(compgen -G "$dir/bin/*" | grep -Fix "$dir/bin/$file") ||
      { echo "$dir/bin lacks $file, which the console program needs" >&2; exit 1; }
    imports=$(imports_of "$path")
    for dll in $(cut -d: -f1 <<<"$imports" | sort -u); do
      [[ $dll =~ $system_dlls ]] && continue
      [ -n "${needed[$dll]:-}" ] || { needed[$dll]=1; pending+=("$dll"); }
    done
    if [[ $file == *.dll ]]; then
      check_windows_7_imports "$path" "$imports" || exit 1
      if objdump -h "$path" | grep -q '\.debug_' || [ "$(objdump -t "$path" | grep -c '^\[')" != 0 ]; then
        echo "$path is not stripped" >&2; exit 1
      fi
    fi
  done
  needed_dlls[$dir]=$(printf '%s\n' "${!needed[@]}" | sort | tr '\n' ' ')
  echo "$dir: vorn-wav-convert.exe needs ${needed_dlls[$dir]}"
  unset needed
done
for dir in build-mingw-i686 build-mingw-x64; do
  for exe in VornWavConverter.exe vorn-wav-convert.exe; do
    file="$dir/bin/$exe"
    headers=$(objdump -p "$file")
    # "DLL:function" for every import.
    imports=$(imports_of "$file")
    dlls=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z')
    [ -n "$imports" ] || { echo "$file: no import table found" >&2; exit 1; }
    # Both programs' resampling mode uses the LGPL libraries as DLLs beside
    # them, so that users may replace them (their own imports are checked
    # above).
    allowed="$system_dlls|^(libsndfile|libsoxr)\.dll\$"
    if bad=$(grep -Ev "$allowed" <<<"$dlls"); then
      echo "$file imports non-system DLLs: $bad" >&2; exit 1
    fi
    check_windows_7_imports "$file" "$imports" || exit 1
    for field in MajorOSystemVersion MajorSubsystemVersion; do
      grep -Eq "^$field\s+6$" <<<"$headers" || { echo "$file: $field is not 6" >&2; exit 1; }
    done
    for field in MinorOSystemVersion MinorSubsystemVersion; do
      grep -Eq "^$field\s+1$" <<<"$headers" || { echo "$file: $field is not 1" >&2; exit 1; }
    done
    if objdump -h "$file" | grep -q '\.debug_' || [ "$(objdump -t "$file" | grep -c '^\[')" != 0 ]; then
      echo "$file is not stripped" >&2; exit 1
    fi
    resources=$(python3 tests/windows/resources.py "$file")
    for want in 'ICON MAINICON' 'ICON SMALLICON' 'VERSION LegalCopyright=Copyright (c) 2026 the VORN WAV file converter contributors'; do
      grep -qF "$want" <<<"$resources" || { echo "$file lacks the resource: $want" >&2; exit 1; }
    done
    echo "$file: Windows 6.1, stripped, $(wc -l <<<"$imports") imports from $(echo $dlls)"
  done
done
for dir in build-mingw-i686 build-mingw-x64; do
  python3 tests/windows/resources.py "$dir/bin/VornWavConverter.exe" |
    grep -q '^MANIFEST 1 .*"Microsoft.Windows.Common-Controls" version="6.0.0.0".*<dpiAware [^>]*>true</dpiAware>' ||
    { echo "$dir/bin/VornWavConverter.exe lacks its manifest" >&2; exit 1; }
done
objdump -f build-mingw-i686/bin/VornWavConverter.exe | grep -q 'file format pei-i386' ||
  { echo "the i686 program is not a 32-bit executable" >&2; exit 1; }

VORN_WINDOW_TESTS=1 tests/windows/e2e.sh build-mingw-x64 $shots
VORN_WINE="$wine32" VORN_KEY_DELAY=150 VORN_WAIT=120 VORN_E2E_ASCII=1 \
  VORN_E2E_RECORDINGS=wav tests/windows/e2e.sh build-mingw-i686

# Each zip holds the DLLs the console program needs and no other, the
# notice of every library in it (ASCII or UTF-8 with a byte order mark, CRLF
# line ends, for Notepad), and a README that names each DLL.
for dir in build-mingw-i686 build-mingw-x64; do
  rm -f "$dir"/packages/*.zip
  (cd "$dir" && cpack -G ZIP >/dev/null)
  zip=$(compgen -G "$dir/packages/*.zip")
  python3 - "$zip" "${needed_dlls[$dir]}" <<'PY'
import sys, zipfile
path, needed = sys.argv[1], set(sys.argv[2].split())
archive = zipfile.ZipFile(path)
# Every file sits in the zip's one top folder.
names = {name.split("/", 1)[1]: name for name in archive.namelist() if not name.endswith("/")}
dlls = {name.lower() for name in names if name.lower().endswith(".dll")}
assert dlls == needed, f"{path}: DLLs {sorted(dlls)}, the console program needs {sorted(needed)}"
notices = {"libstdc++", "mingw-w64-runtime", "winpthreads", "libebur128", "libsoxr", "libsndfile-libsoxr",
           "libFLAC", "libogg", "libvorbis", "libopus", "libmpg123", "FFmpeg"}
missing = sorted(n for n in notices if f"NOTICE-{n}.txt" not in names)
assert not missing, f"{path} lacks the notices of {missing}"
for name in names:
    if not name.endswith(".txt"):
        continue
    text = archive.read(names[name])
    if not text.isascii():
        assert text.startswith(b"\xef\xbb\xbf"), f"{name} is not ASCII and has no byte order mark"
        text[3:].decode("utf-8")
    assert b"\n" not in text.replace(b"\r\n", b""), f"{name} has line ends other than CRLF"
# FFmpeg's DLLs are the LGPL build: its notice says how they were made.
ffmpeg = archive.read(names["NOTICE-FFmpeg.txt"]).decode("utf-8-sig")
assert "LGPL 2.1 or later" in ffmpeg and "GNU LESSER GENERAL PUBLIC LICENSE" in ffmpeg, f"{path}: NOTICE-FFmpeg.txt is not the LGPL build's"
configure = [line for line in ffmpeg.splitlines() if line.startswith("configure ")]
assert configure, f"{path}: NOTICE-FFmpeg.txt does not give the configure line"
bad = [o for o in ("--enable-gpl", "--enable-version3", "--enable-nonfree") if o in configure[0].split()]
assert not bad, f"{path}: FFmpeg was configured with {bad}"
readme = archive.read(names["README.txt"]).decode("ascii").lower()
unnamed = sorted(dll for dll in dlls if dll not in readme)
assert not unnamed, f"README.txt does not name {unnamed}"
print(f"{path}: {len(names)} files, {len(dlls)} DLLs, {sum(n.startswith('NOTICE-') for n in names)} notices")
PY
done
