#!/usr/bin/env bash
# End to end under Xvfb and wine64: starts the 64-bit VornWavConverter.exe,
# picks the input and the output through the real menu and the system's file
# dialogs (names typed as Z:\... paths, with a non-ASCII folder and file
# name), dismisses the stereo notice, converts, and checks the output bytes;
# then opens "Help" and closes it again. Optionally saves screenshots.
#
#   tests/windows/e2e.sh BUILD_DIR [SCREENSHOT_DIR]
set -euo pipefail

build=$(cd "$1" && pwd)
shots=${2:-}
exe="$build/bin/VornWavConverter.exe"
cli="$build/bin/vorn-wav-convert.exe"
wine=${VORN_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
for tool in Xvfb xdotool "$wine"; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing" >&2; exit 1; }
done

# A prefix of the build's own, set up once.
export WINEPREFIX="$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d /tmp/vorn-win-e2e.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  WINEPREFIX="$WINEPREFIX" timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own.
for n in $(seq 90 120); do [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break; done
Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$n"
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

# Without a window manager Wine draws the window frames itself. For the
# screenshots, openbox frames the windows, as a desktop would. The mode is
# set only once a display exists: a Wine session started without one (by the
# engine tests, or by the first use of a new prefix) would be joined by the
# program, whose windows would then go nowhere. End any such session.
managed=N
if [ -n "$shots" ]; then
  command -v openbox >/dev/null || { echo "e2e: the screenshots need openbox" >&2; exit 1; }
  # The desktop's settings without its key bindings: Alt+F4 goes to the
  # program, as on Windows, and not to openbox's Close.
  sed '/<keyboard>/,/<\/keyboard>/c\<keyboard/>' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"
  openbox --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  managed=Y
fi
timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
timeout 60 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
if [ ! -f "$WINEPREFIX/.vorn-managed-$managed" ]; then
  timeout 180 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d $managed /f >/dev/null
  rm -f "$WINEPREFIX"/.vorn-managed-* "$WINEPREFIX/.vorn-ready"
  touch "$WINEPREFIX/.vorn-managed-$managed"
fi

set_pixels_per_inch() {
  timeout 120 "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  timeout 20 "$(dirname "$wine")/wineserver" -k 2>/dev/null || true
  timeout 60 "$(dirname "$wine")/wineserver" -w 2>/dev/null || true
}
if [ "${VORN_WINDOW_TESTS:-}" = 1 ]; then
  for ppi in 96 144; do
    set_pixels_per_inch "$ppi"
    timeout 120 "$wine" "$build/bin/vorn_windows_window_tests.exe" --gtest_brief=1 >"$work/window-tests.log" 2>&1 ||
      { cat "$work/window-tests.log" >&2; echo "e2e: the window tests failed at $ppi pixels per inch" >&2; exit 1; }
    grep -E '^screen|PASSED' "$work/window-tests.log" | sed 's/^/window tests: /'
  done
  set_pixels_per_inch 96
fi

fail() {
  import -window root "$build/e2e-failure.png" 2>/dev/null && echo "e2e: screen saved in $build/e2e-failure.png" >&2
  echo "e2e FAILED: $*" >&2
  [ -s "$work/app.log" ] && { echo "e2e: the program's output:" >&2; sed 's/^/  /' "$work/app.log" >&2; }
  exit 1
}

# Waits until a visible window has exactly this title; prints its id.
# VORN_WAIT (s) stretches every wait, for an emulated program.
wait_window() {
  local title=$1 seconds=${2:-${VORN_WAIT:-30}} id
  for _ in $(seq $((seconds * 5))); do
    id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  fail "no window \"$title\" within ${seconds}s"
}
# True once a visible window has exactly this title, false after the seconds.
shown() {
  local title=$1 seconds=$2
  for _ in $(seq $((seconds * 5))); do
    xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
wait_gone() {
  local title=$1
  for _ in $(seq $((${VORN_WAIT:-30} * 5 / 3))); do
    xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
    sleep 0.2
  done
  fail "window \"$title\" is still open"
}

# Chooses the n-th item (0-based) of the main window's menu bar by keyboard:
# F10 enters the bar on its first item.
# Keys that arrive while a command still ends are dropped, as the program
# drops all input given during a command; the emulated program takes seconds
# to end one after its box closes: VORN_MENU_PAUSE (s) waits that long first.
menu() {
  sleep "${VORN_MENU_PAUSE:-0}"
  xdotool windowfocus --sync "$main"
  xdotool key F10
  for _ in $(seq "$1"); do xdotool key Right; done
  xdotool key Return
}

# Closes the main window with Alt+F4 and waits for the program to end; the
# keys are sent again if they came while a command was ending.
close_main() {  # what the program was doing, for the message
  local attempt
  for attempt in 1 2 3; do
    sleep "${VORN_MENU_PAUSE:-0}"
    xdotool windowfocus --sync "$main"
    xdotool key alt+F4
    for _ in $(seq $((${VORN_WAIT:-30} * 10 / 3 / 3))); do kill -0 "$app" 2>/dev/null || return 0; sleep 0.2; done
  done
  fail "the program $1 did not end with its main window"
}

# A stereo 16-bit input whose second channel differs from the first, in a
# folder and under a name that the ANSI code page would mangle.
# Under emulation xdotool's remapping of a key for "ü" loses keys too often:
# VORN_E2E_ASCII=1 keeps the names plain there (the x86_64 run has them).
u=ü
[ "${VORN_E2E_ASCII:-}" = 1 ] && u=ue
folder="$work/Ansage S${u}d"
mkdir -p "$folder"
input="$folder/Ansage Kreuzung S${u}d.wav"
output="$folder/Ausgabe.wav"
python3 - "$input" "$work/expected.wav" <<'PY'
import struct, sys
first = [(i * 7919) % 65536 - 32768 for i in range(5000)]
second = [(i * 104729) % 65536 - 32768 for i in range(5000)]
data = b"".join(struct.pack("<hh", a, b) for a, b in zip(first, second))
fmt = struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 2, 16000, 64000, 4, 16)
with open(sys.argv[1], "wb") as f:
    f.write(b"RIFF" + struct.pack("<I", 4 + len(fmt) + 8 + len(data)) + b"WAVE" + fmt + b"data" + struct.pack("<I", len(data)) + data)
# 16000 Hz, 8-bit unsigned mono: the first channel, divided by 256 toward zero, plus 128.
out = bytes((int(a / 256) + 128) & 0xFF for a in first)
hdr = b"RIFF" + struct.pack("<I", 36 + len(out)) + b"WAVE" + struct.pack("<4sIHHIIHH", b"fmt ", 16, 1, 1, 16000, 16000, 1, 8) + b"data" + struct.pack("<I", len(out))
open(sys.argv[2], "wb").write(hdr + out)
PY
winpath() { echo "Z:${1//\//\\}"; }

"$wine" "$exe" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
# The caption carries the version the build was configured with.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
main=$(wait_window "VORN WAV file converter v$version" 120)

# Waits for the first of two titles; prints the one that showed.
wait_either() {
  local a=$1 b=$2
  for _ in $(seq $((${VORN_WAIT:-30} * 5))); do
    xdotool search --onlyvisible --name "^${a}\$" >/dev/null 2>&1 && { echo "$a"; return 0; }
    xdotool search --onlyvisible --name "^${b}\$" >/dev/null 2>&1 && { echo "$b"; return 0; }
    sleep 0.2
  done
  fail "neither \"$a\" nor \"$b\" within ${VORN_WAIT:-30}s"
}

# Types a name into the file dialog now open and confirms it.
# An emulated program (the i686 one under qemu) takes keys more slowly:
# VORN_KEY_DELAY (ms) and VORN_SETTLE (s) give it the time.
type_name() {
  sleep "${VORN_SETTLE:-2}"
  xdotool type --delay "${VORN_KEY_DELAY:-60}" "$(winpath "$1")"
  # Typing "ü" remaps a spare key code for a moment; Wine must have read the
  # keyboard map back before Return comes.
  sleep "${VORN_SETTLE:-2}"
  xdotool key Return
}

# "Select input WAV file": the Open dialog, then the stereo notice. xdotool
# now and then loses a key while it remaps one for "ü"; the name is then
# refused with "File open error", and typed again.
for attempt in 1 2 3; do
  menu 0
  wait_window "Open" >/dev/null
  type_name "$input"
  [ "$(wait_either "Input WAV file" "Input WAV file error")" = "Input WAV file" ] && break
  [ "$attempt" = 3 ] && fail "the input was refused three times"
  echo "e2e: the typed input name was refused; typing it again" >&2
  xdotool key Return
  wait_gone "Input WAV file error"
done
xdotool key Return
wait_gone "Input WAV file"

# "Select output WAV file": the Save As dialog stages the file at once, as a
# hidden file beside its name.
select_output() {  # name
  local attempt
  staged() { ls -A "$(dirname "$1")" | grep -q "^\.$(basename "$1")\."; }
  for attempt in 1 2 3; do
    menu 1
    # The emulated program now and then misses the menu keys: the menu bar
    # is left with Escape and asked again.
    if ! shown "Save As" "${VORN_WAIT:-30}"; then
      [ "$attempt" = 3 ] && fail "no window \"Save As\" after three tries"
      echo "e2e: the Save As dialog did not open; choosing the menu item again" >&2
      xdotool key Escape Escape
      continue
    fi
    type_name "$1"
    wait_gone "Save As"
    for _ in $(seq $((${VORN_WAIT:-30} * 5 / 3))); do
      staged "$1" && break
      xdotool search --onlyvisible --name "^Output WAV file error\$" >/dev/null 2>&1 && break
      sleep 0.2
    done
    staged "$1" && return 0
    [ -f "$1" ] && fail "the output has its name before any run"
    [ "$attempt" = 3 ] && fail "the output file was not staged"
    echo "e2e: the typed output name was not used; typing it again" >&2
    xdotool search --onlyvisible --name "^Output WAV file error\$" >/dev/null 2>&1 && xdotool key Return
    wait_gone "Output WAV file error"
  done
}
select_output "$output"

# "Convert!"
menu 2
# The output takes its name only when the run has ended complete.
for _ in $(seq $((${VORN_WAIT:-30} * 10 / 3))); do [ -f "$output" ] && break; sleep 0.2; done
cmp "$output" "$work/expected.wav" || fail "the output differs from the expected bytes"
# The same bytes as the Linux build, when one is there.
linux_cli="$(dirname "$build")/build/bin/vorn-wav-convert"
if [ -x "$linux_cli" ]; then
  "$linux_cli" -q "$input" "$work/linux.wav" 2>/dev/null
  cmp "$output" "$work/linux.wav" || fail "the output differs from the Linux build's"
fi
[ -n "$shots" ] && import -frame -window "$main" "$shots/windows-main.png"

# "Help": the help window, modal; Alt+F4 closes it and the main window goes on.
menu 3
help=$(wait_window "Help")
sleep 0.5
[ -n "$shots" ] && import -frame -window "$help" "$shots/windows-help.png"
xdotool windowfocus --sync "$help"
xdotool key alt+F4
wait_gone "Help"
menu 3
wait_window "Help" >/dev/null
xdotool key alt+F4
wait_gone "Help"

# The command-line converter for Windows gives the same bytes, also for the
# non-ASCII names it receives from the command line.
timeout 60 "$wine" "$cli" -q "$(winpath "$input")" "$(winpath "$folder/cli.wav")" 2>/dev/null
cmp "$folder/cli.wav" "$work/expected.wav" || fail "vorn-wav-convert.exe wrote other bytes"

# Closing the main window ends the program.
close_main "that converted"

# A file named on the command line, as Explorer's "Open with" and a drop on
# the program's icon hand it over: inspected at start, as if chosen (the
# stereo notice), its non-ASCII name intact.
"$wine" "$exe" "$(winpath "$input")" >>"$work/app.log" 2>&1 &
app=$!
pids+=($app)
main=$(wait_window "VORN WAV file converter v$version" 120)
wait_window "Input WAV file" >/dev/null
xdotool key Return
wait_gone "Input WAV file"
close_main "started with a file"

# Recordings the plain conversion refuses (44.1 kHz 24-bit stereo WAV, a
# 48 kHz MP3), handed over on the command line: the refusal, then the
# question; Yes takes each in the resampling mode, and the prompt has the
# bytes of -R. VORN_E2E_RECORDINGS picks some (the emulated run: wav). The
# MP3 is encoded from a FLAC, as a recording usually is, and so carries its
# tag (sox's comment) as an ID3v2 TXXX frame.
sox -n -r 44100 -b 24 -c 2 "$folder/Aufnahme.wav" synth 1 sine 700 sine 1100 vol 0.5
sox -n -r 48000 -c 1 "$work/Telefon.flac" synth 1.5 sine 500
ffmpeg -v error -nostdin -i "$work/Telefon.flac" -c:a libmp3lame -b:a 128k "$folder/Telefon.mp3"
for kind in ${VORN_E2E_RECORDINGS:-wav mp3}; do
  case $kind in
    wav) recording="$folder/Aufnahme.wav" ;;
    mp3) recording="$folder/Telefon.mp3" ;;
  esac
  timeout 120 "$wine" "$cli" -q -R "$(winpath "$recording")" "$(winpath "$work/expected-R.wav")" 2>/dev/null ||
    fail "vorn-wav-convert.exe -R failed on $kind"
  if [ -x "$linux_cli" ] && [ "$kind" = wav ]; then
    "$linux_cli" -q -R "$recording" "$work/linux-R.wav"
    cmp "$work/expected-R.wav" "$work/linux-R.wav" || fail "-R gives other bytes on Windows than on Linux"
  fi
  "$wine" "$exe" "$(winpath "$recording")" >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  main=$(wait_window "VORN WAV file converter v$version" 120)
  refusal=$(wait_window "Input WAV file error")
  [ -n "$shots" ] && import -frame -window "$refusal" "$shots/windows-refusal-$kind.png"
  xdotool key Return
  for _ in $(seq $((${VORN_WAIT:-30} * 5))); do
    xdotool search --onlyvisible --name '^Input WAV file error$' 2>/dev/null | grep -qx "$refusal" || break
    sleep 0.2
  done
  question=$(wait_window "Input WAV file error")
  [ "$question" != "$refusal" ] || fail "no question after the refusal of the $kind recording"
  [ -n "$shots" ] && import -frame -window "$question" "$shots/windows-question-$kind.png"
  xdotool key Return
  wait_gone "Input WAV file error"
  prompt="$folder/Ansage-R-$kind.wav"
  select_output "$prompt"
  menu 2
  for _ in $(seq $((${VORN_WAIT:-30} * 10 / 3))); do [ -f "$prompt" ] && break; sleep 0.2; done
  cmp "$prompt" "$work/expected-R.wav" || fail "the window's prompt of the $kind recording differs from -R's"
  close_main "started with the $kind recording"
done
echo "e2e: Windows program converted, showed help, took a file from its command line and closed"
