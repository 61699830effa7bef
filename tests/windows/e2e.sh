#!/usr/bin/env bash
# End to end under Xvfb and wine64: starts the 64-bit VornWavConverter.exe,
# picks the input and the output through the real menu and the system's file
# dialogs (names typed as Z:\... paths, with a non-ASCII folder and file
# name), dismisses the stereo notice, converts, and checks the output bytes;
# then opens "Help" and closes it again; Save As starts beside the recording
# and asks before replacing; under openbox, what the menu keys open takes the
# keyboard with nothing focusing it, Escape closes help and help maximises.
# Optionally saves screenshots.
#
#   tests/windows/e2e.sh BUILD_DIR [SCREENSHOT_DIR]
#
# Each run has an X server and a HOME of its own (tests/gui/with-xvfb.sh)
# and a Wine prefix of its own, made afresh in its work folder, with its own
# Wine server kept up for the whole run. Nothing waits a fixed time: each
# step waits for the state it needs (a window shown and holding the
# keyboard, the typed name read back from the field, a window gone, a file
# written). Keys go only to a window that has the keyboard, and the typed
# names are read back through the clipboard with the Linux build's
# vorn_gui_keyboard (build/bin beside BUILD_DIR, or VORN_GUI_KEYBOARD).
#
# For an emulated program (the i686 one under qemu):
#   VORN_WAIT (s)         stretches every wait (default 30)
#   VORN_KEY_DELAY (ms)   the pace of typing (default 60); what was typed is
#                         read back and typed again, more slowly, if wrong
#   VORN_E2E_ASCII=1      plain names (see below)
#   VORN_E2E_RECORDINGS   which recordings the resampling part takes
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../gui/x-input.sh"
if [ -z "${VORN_WINDOWS_E2E_DISPLAY:-}" ]; then
  VORN_WINDOWS_E2E_DISPLAY=1 exec "$here/../gui/with-xvfb.sh" "$0" "$@"
fi

build=$(cd "$1" && pwd)
shots=${2:-}
exe="$build/bin/VornWavConverter.exe"
cli="$build/bin/vorn-wav-convert.exe"
wine=${VORN_WINE:-/usr/lib/wine/wine64}
[ -x "$wine" ] || wine=$(command -v wine64 || command -v wine)
wineserver="$(dirname "$wine")/wineserver"
keyboard=${VORN_GUI_KEYBOARD:-$(dirname "$build")/build/bin/vorn_gui_keyboard}
for tool in xdotool "$wine"; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing" >&2; exit 1; }
done
[ -x "$keyboard" ] || { echo "e2e: $keyboard is missing (cmake --build --preset default --target vorn_gui_keyboard)" >&2; exit 1; }
wait_s=${VORN_WAIT:-30}
# How long a menu key or a click may take to show something before it is
# taken as dropped (the program drops input given while a command ends).
retry_s=$((wait_s / 6 > 4 ? wait_s / 6 : 4))

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-win-e2e.XXXXXX")
export WINEPREFIX="$work/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 20 "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  import -window root "$build/e2e-failure.png" 2>/dev/null && echo "e2e: screen saved in $build/e2e-failure.png" >&2
  echo "e2e FAILED: $*" >&2
  [ -s "$work/app.log" ] && { echo "e2e: the program's output:" >&2; sed 's/^/  /' "$work/app.log" >&2; }
  exit 1
}

# A stereo 16-bit input whose second channel differs from the first, in a
# folder and under a name that the ANSI code page would mangle.
# VORN_E2E_ASCII=1 keeps the names plain (the x86_64 run has them), for the
# emulated run.
u=ü
[ "${VORN_E2E_ASCII:-}" = 1 ] && u=ue

# Without a window manager Wine draws the window frames itself. For the
# screenshots, openbox frames the windows, as a desktop would.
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

# This run's own prefix, made now that the display is there (a Wine session
# started without one would be joined by the program, whose windows would
# then go nowhere). Its server stays up for the whole run: a program started
# just as the server shut down after the one before would lose its
# connection. Settings take effect when the server starts again.
restart_wine() {
  timeout 20 "$wineserver" -k 2>/dev/null || true
  timeout 60 "$wineserver" -w 2>/dev/null || true
  "$wineserver" -p
}
timeout $((wait_s * 10)) "$wine" wineboot --init >"$work/wineboot.log" 2>&1 ||
  { cat "$work/wineboot.log" >&2; fail "could not make the Wine prefix"; }
timeout $((wait_s * 4)) "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d $managed /f >/dev/null
restart_wine

set_pixels_per_inch() {
  timeout $((wait_s * 4)) "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
  restart_wine
}
if [ "${VORN_WINDOW_TESTS:-}" = 1 ]; then
  for ppi in 96 144; do
    set_pixels_per_inch "$ppi"
    timeout $((wait_s * 4)) "$wine" "$build/bin/vorn_windows_window_tests.exe" --gtest_brief=1 >"$work/window-tests.log" 2>&1 ||
      { cat "$work/window-tests.log" >&2; echo "e2e: the window tests failed at $ppi pixels per inch" >&2; exit 1; }
    grep -E '^screen|PASSED' "$work/window-tests.log" | sed 's/^/window tests: /'
  done
  set_pixels_per_inch 96
fi

# The id of a visible window with exactly this title, or nothing.
visible() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }
shown() { [ -n "$(visible "$1")" ]; }

# Waits until a visible window has exactly this title; prints its id.
wait_window() {  # title, [seconds]
  local deadline=$((SECONDS + ${2:-$wait_s})) id
  until id=$(visible "$1") && [ -n "$id" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no window \"$1\" within ${2:-$wait_s}s"
    sleep 0.1
  done
  echo "$id"
}
wait_gone() {  # title
  local deadline=$((SECONDS + wait_s))
  while shown "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "window \"$1\" is still open"
    sleep 0.1
  done
}
# Waits until the window with this id is no longer shown.
wait_id_gone() {  # id, what it was
  local deadline=$((SECONDS + wait_s))
  while xdotool search --onlyvisible --name . 2>/dev/null | grep -qx "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$2 is still open"
    sleep 0.1
  done
}
# Waits for the first of two titles; prints the one that showed.
wait_either() {
  local a=$1 b=$2 deadline=$((SECONDS + wait_s))
  for (( ; ; )); do
    shown "$a" && { echo "$a"; return 0; }
    shown "$b" && { echo "$b"; return 0; }
    [ "$SECONDS" -lt "$deadline" ] || fail "neither \"$a\" nor \"$b\" within ${wait_s}s"
    sleep 0.1
  done
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
# Gives a window the keyboard and waits until the X server says it has it
# (Wine activates the window that takes it).
focus() {  # window id
  local deadline=$((SECONDS + wait_s)) i
  until has_focus "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "window $1 never took the keyboard"
    xdotool windowfocus "$1" >/dev/null 2>&1 || true
    for ((i = 0; i < 10; i++)); do has_focus "$1" && return 0; sleep 0.1; done
  done
}

# The window titled $1 takes the key $2 once it has the keyboard, and goes.
press_in() {  # title, key
  local id
  id=$(wait_window "$1")
  focus "$id"
  xdotool key "$2"
  wait_id_gone "$id" "the window \"$1\""
}

# Puts a text on the clipboard and pastes it (Ctrl+V) into the window that
# has the keyboard, once Wine has seen the clipboard change.
paste_text() {  # text
  local deadline=$((SECONDS + retry_s))
  : >"$work/offer.out"
  "$keyboard" offer "$1" $((wait_s * 2)) >"$work/offer.out" &
  pids+=($!)
  until grep -q asked "$work/offer.out"; do
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 0.05
  done
  xdotool key ctrl+v
}

# Types a text into the window that has the keyboard: runs of ASCII with
# "xdotool type", every other character pasted. Wine 8 drops now and then
# the key of a character its keyboard layout lacks (an "ü" on a key of its
# own was lost in one press of two to four, on a key xdotool binds for the
# moment as often), so those come as a person would paste them.
type_text() {  # text, milliseconds between keys
  type_runs "$1" "$2" paste_text
}

# The text of the field that has the keyboard in window $1, through the
# clipboard (select all, copy); fails when the window lost the keyboard.
field_text() {  # window id
  has_focus "$1" || return 1
  "$keyboard" clear-clipboard || return 1
  xdotool key ctrl+a ctrl+c
  has_focus "$1" || return 1
  "$keyboard" clipboard "$retry_s" | tr -d '\0'
  return "${PIPESTATUS[0]}"
}

winpath() { echo "Z:${1//\//\\}"; }

# Types a path as Z:\... (a bare name as it is) into the file dialog titled
# $1, checks the field holds it (typed again, more slowly, while not), and
# confirms it; with a third argument, leaves the dialog open.
type_name() {  # dialog title, path, [no-enter]
  local dialog text attempt delay=${VORN_KEY_DELAY:-60} got=
  text=$2
  [[ "$2" != */* ]] || text=$(winpath "$2")
  dialog=$(wait_window "$1")
  for attempt in 1 2 3 4 5; do
    focus "$dialog"
    xdotool key ctrl+a
    type_text "$text" "$delay"
    got=$(field_text "$dialog") && [ "$got" = "$text" ] && break
    [ "$attempt" = 5 ] && fail "could not type \"$text\" into \"$1\": the field holds \"$got\""
    echo "e2e: typed \"$text\" into \"$1\", the field holds \"$got\"; typing it again" >&2
    delay=$((delay * 2))
  done
  [ -z "${3:-}" ] || return 0
  focus "$dialog"
  xdotool key Return
  wait_id_gone "$dialog" "the \"$1\" dialog"
}

# Runs the n-th item (0-based) of the main window's menu bar by keyboard
# (F10 enters the bar on its first item) until the command given after it
# succeeds. Keys that come while a command still ends are dropped, as the
# program drops all input given during a command, and nothing shows when
# that ending is over: the keys are given again while nothing came of them.
menu_until() {  # n, a command that succeeds once the item ran
  local n=$1 try deadline keys=(F10)
  shift
  for ((try = 0; try < n; try++)); do keys+=(Right); done
  keys+=(Return)
  for try in 1 2 3 4 5; do
    focus "$main"
    xdotool key "${keys[@]}"
    deadline=$((SECONDS + retry_s * try))
    until "$@"; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    "$@" && return 0
    echo "e2e: nothing came of menu item $n; choosing it again" >&2
    # Out of the menu bar, if the keys left it open.
    has_focus "$main" && xdotool key Escape
  done
  fail "nothing came of menu item $n after five tries"
}

# Closes the main window with Alt+F4 and waits for the program to end; the
# keys are given again if they came while a command was ending.
close_main() {  # what the program was doing, for the message
  local try deadline
  for try in 1 2 3 4 5; do
    kill -0 "$app" 2>/dev/null || return 0
    focus "$main"
    xdotool key alt+F4
    deadline=$((SECONDS + retry_s * try))
    while kill -0 "$app" 2>/dev/null; do
      [ "$SECONDS" -lt "$deadline" ] || continue 2
      sleep 0.1
    done
    return 0
  done
  fail "the program $1 did not end with its main window"
}

# True once the output file is written, or a box says why not.
written_or_refused() {  # file
  [ -f "$1" ] || shown "Output WAV file error" || shown "Input WAV file error"
}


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

"$wine" "$exe" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
# The caption carries the version the build was configured with.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
main=$(wait_window "VORN WAV file converter v$version" $((wait_s * 4)))

# "Select input WAV file": the Open dialog, then the stereo notice. Should
# the name be refused all the same ("File open error"), it is typed again.
for attempt in 1 2 3; do
  menu_until 0 shown "Open"
  type_name "Open" "$input"
  [ "$(wait_either "Input WAV file" "Input WAV file error")" = "Input WAV file" ] && break
  [ "$attempt" = 3 ] && fail "the input was refused three times"
  echo "e2e: the typed input name was refused; typing it again" >&2
  press_in "Input WAV file error" Return
done
press_in "Input WAV file" Return

# "Select output WAV file": the Save As dialog stages the file at once, as a
# hidden file beside its name.
select_output() {  # name, [what to type: the name by default]
  local attempt deadline
  staged() { ls -A "$(dirname "$1")" | grep -q "^\.$(basename "$1")\."; }
  for attempt in 1 2 3; do
    menu_until 1 shown "Save As"
    type_name "Save As" "${2:-$1}"
    deadline=$((SECONDS + wait_s))
    until staged "$1" || shown "Output WAV file error"; do
      [ "$SECONDS" -lt "$deadline" ] || break
      sleep 0.1
    done
    staged "$1" && return 0
    [ -f "$1" ] && fail "the output has its name before any run"
    [ "$attempt" = 3 ] && fail "the output file was not staged"
    echo "e2e: the typed output name was not used; typing it again" >&2
    shown "Output WAV file error" && press_in "Output WAV file error" Return
  done
}
# With no output chosen yet, Save As starts in the recording's folder: the
# bare name lands there.
select_output "$output" "$(basename "$output")"

# "Convert!": the output takes its name only when the run has ended complete.
menu_until 2 written_or_refused "$output"
cmp "$output" "$work/expected.wav" || fail "the output differs from the expected bytes"
# The same bytes as the Linux build, when one is there.
linux_cli="$(dirname "$build")/build/bin/vorn-wav-convert"
if [ -x "$linux_cli" ]; then
  "$linux_cli" -q "$input" "$work/linux.wav" 2>/dev/null
  cmp "$output" "$work/linux.wav" || fail "the output differs from the Linux build's"
fi
[ -z "$shots" ] || shoot "$main" "$shots/windows-main.png"

# Save As asks before it takes a file that exists (Wine's box has the
# dialog's title): No leaves the dialog open and the file as it was.
others_titled() {  # title, id: the first other visible window of that title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | grep -vx "$2" | head -1
}
asked() { [ -n "$(others_titled "Save As" "$dialog")" ]; }
menu_until 1 shown "Save As"
dialog=$(wait_window "Save As")
type_name "Save As" "$(basename "$output")" no-enter
focus "$dialog"
xdotool key Return
deadline=$((SECONDS + wait_s))
until asked; do
  [ "$SECONDS" -lt "$deadline" ] || fail "Save As did not ask before replacing $output"
  sleep 0.1
done
question=$(others_titled "Save As" "$dialog")
focus "$question"
xdotool key n
wait_id_gone "$question" "the question before replacing"
shown "Save As" || fail "No closed the Save As dialog"
press_in "Save As" Escape
cmp "$output" "$work/expected.wav" || fail "the output changed after No"
ls -A "$folder" | grep -q '^\.Ausgabe' && fail "an output was staged after No"

# "Help": the help window, modal; Alt+F4 closes it and the main window goes on.
menu_until 3 shown "Help"
[ -z "$shots" ] || shoot "$(wait_window "Help")" "$shots/windows-help.png"
press_in "Help" alt+F4
menu_until 3 shown "Help"
press_in "Help" alt+F4

# The command-line converter for Windows gives the same bytes, also for the
# non-ASCII names it receives from the command line.
timeout $((wait_s * 4)) "$wine" "$cli" -q "$(winpath "$input")" "$(winpath "$folder/cli.wav")" 2>/dev/null
cmp "$folder/cli.wav" "$work/expected.wav" || fail "vorn-wav-convert.exe wrote other bytes"

# Closing the main window ends the program.
close_main "that converted"

# A file named on the command line, as Explorer's "Open with" and a drop on
# the program's icon hand it over: inspected at start, as if chosen (the
# stereo notice), its non-ASCII name intact.
"$wine" "$exe" "$(winpath "$input")" >>"$work/app.log" 2>&1 &
app=$!
pids+=($app)
main=$(wait_window "VORN WAV file converter v$version" $((wait_s * 4)))
press_in "Input WAV file" Return
close_main "started with a file"

# Recordings the plain conversion refuses (44.1 kHz 24-bit stereo WAV, a
# 48 kHz MP3, a phone's voice memo: AAC in .m4a, which FFmpeg's DLLs beside
# the programs decode), handed over on the command line: the refusal, then
# the question; Yes takes each in the resampling mode, and the prompt has the
# bytes of -R. VORN_E2E_RECORDINGS picks some (the emulated run: wav). The
# MP3 is encoded from a FLAC, as a recording usually is, and so carries its
# tag (sox's comment) as an ID3v2 TXXX frame.
sox -n -r 44100 -b 24 -c 2 "$folder/Aufnahme.wav" synth 1 sine 700 sine 1100 vol 0.5
sox -n -r 48000 -c 1 "$work/Telefon.flac" synth 1.5 sine 500
ffmpeg -v error -nostdin -i "$work/Telefon.flac" -c:a libmp3lame -b:a 128k "$folder/Telefon.mp3"
sox -n -r 48000 -b 16 -c 1 "$work/Sprachmemo.wav" synth 1.5 sine 600 vol 0.6
ffmpeg -v error -nostdin -i "$work/Sprachmemo.wav" -c:a aac "$folder/Sprachmemo.m4a"
for kind in ${VORN_E2E_RECORDINGS:-wav mp3 m4a}; do
  case $kind in
    wav) recording="$folder/Aufnahme.wav" ;;
    mp3) recording="$folder/Telefon.mp3" ;;
    m4a) recording="$folder/Sprachmemo.m4a" ;;
    *) fail "VORN_E2E_RECORDINGS names no recording \"$kind\" (wav, mp3, m4a)" ;;
  esac
  timeout $((wait_s * 4)) "$wine" "$cli" -q -R "$(winpath "$recording")" "$(winpath "$work/expected-R.wav")" 2>/dev/null ||
    fail "vorn-wav-convert.exe -R failed on $kind"
  # The WAV and the AAC memo give the Linux build's bytes (the MP3 may differ
  # by a step here and there: tests/windows/formats.sh).
  if [ -x "$linux_cli" ] && [ "$kind" != mp3 ]; then
    "$linux_cli" -q -R "$recording" "$work/linux-R.wav" || fail "the Linux build's -R failed on $kind"
    cmp "$work/expected-R.wav" "$work/linux-R.wav" || fail "-R gives other bytes for the $kind recording on Windows than on Linux"
  fi
  "$wine" "$exe" "$(winpath "$recording")" >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  main=$(wait_window "VORN WAV file converter v$version" $((wait_s * 4)))
  # The question, captioned with the program's name, comes before any
  # refusal; Yes takes the recording without one.
  question=$(wait_window "VORN WAV file converter")
  [ -z "$shots" ] || shoot "$question" "$shots/windows-question-$kind.png"
  press_in "VORN WAV file converter" Return
  ! shown "Input WAV file error" || fail "a refusal of the $kind recording after Yes"
  prompt="$folder/Ansage-R-$kind.wav"
  select_output "$prompt"
  menu_until 2 written_or_refused "$prompt"
  cmp "$prompt" "$work/expected-R.wav" || fail "the window's prompt of the $kind recording differs from -R's"
  close_main "started with the $kind recording"
  [ "$kind" = wav ] || continue
  # "Yes, finished" (its key F): the bytes of -R --finish.
  timeout $((wait_s * 4)) "$wine" "$cli" -q -R --finish "$(winpath "$recording")" "$(winpath "$work/expected-finish.wav")" \
    2>/dev/null || fail "vorn-wav-convert.exe -R --finish failed"
  "$wine" "$exe" "$(winpath "$recording")" >>"$work/app.log" 2>&1 &
  app=$!
  pids+=($app)
  main=$(wait_window "VORN WAV file converter v$version" $((wait_s * 4)))
  press_in "VORN WAV file converter" f
  ! shown "Input WAV file error" || fail "a refusal after Yes, finished"
  prompt="$folder/Ansage-finished.wav"
  select_output "$prompt"
  menu_until 2 written_or_refused "$prompt"
  cmp "$prompt" "$work/expected-finish.wav" || fail "the window's finished prompt differs from -R --finish's"
  close_main "making a finished prompt"
done
# Under an X11 window manager, as on a desktop: what the menu keys open takes
# the keyboard by itself, Escape closes help, and help maximises.
if [ -z "$shots" ]; then
  command -v openbox >/dev/null || fail "the window manager part needs openbox"
  sed '/<keyboard>/,/<\/keyboard>/c\<keyboard/>' /etc/xdg/openbox/rc.xml >"$work/openbox.xml"
  openbox --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
  pids+=($!)
  timeout $((wait_s * 4)) "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d Y /f >/dev/null
  restart_wine
fi
"$wine" "$exe" >>"$work/app.log" 2>&1 &
app=$!
pids+=($app)
main=$(wait_window "VORN WAV file converter v$version" $((wait_s * 4)))
# Only the main window, where the menu keys are typed, is focused here: the
# window a key opened is given nothing. A dialog or box is a dialog to the
# window manager, which gives it the X server's focus; Escape goes to it.
opened_by_key() {  # menu item, title: prints the id of the window it opened
  local id deadline
  menu_until "$1" shown "$2"
  id=$(wait_window "$2")
  deadline=$((SECONDS + wait_s))
  until has_focus "$id"; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "\"$2\" opened from the keyboard did not take it (window $(xdotool getwindowfocus) has it)"
    sleep 0.1
  done
  echo "$id"
}
for opened in "0 Open" "1 Save As" "2 Input WAV file error"; do
  id=$(opened_by_key "${opened%% *}" "${opened#* }")
  xdotool key Escape
  wait_id_gone "$id" "\"${opened#* }\" after Escape"
done
# Help is no dialog to Wine (it has minimise and maximise buttons) and has no
# task-bar button (its owner has), and openbox gives the focus to a new
# window of that kind only when asked, which Wine 8 never does for a window
# a window manager keeps: the X server's focus stays on the main window's
# frame. Windows' own keyboard focus is in help all the same, and Wine hands
# it every key typed in the program's windows: select all and copy take
# help's text, and Escape closes it.
menu_until 3 shown "Help"
help=$(wait_window "Help")
copied=
deadline=$((SECONDS + wait_s))
until [[ "$copied" == "VORN WAV file converter by "* ]]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "keys typed after help opened did not reach it: copying took \"${copied:0:80}\""
  "$keyboard" clear-clipboard || true
  xdotool key ctrl+a ctrl+c
  copied=$("$keyboard" clipboard "$retry_s" 2>/dev/null | tr -d '\0') || copied=
done
xdotool key Escape
wait_id_gone "$help" "help after Escape"
menu_until 3 shown "Help"
help=$(wait_window "Help")
read -r x y w h < <(xwininfo -id "$help" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                            /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}')
screen_w=$(xdotool getdisplaygeometry | cut -d ' ' -f 1)
# A double click on the title bar maximises, as the maximise button.
xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
maximised() { [ "$(xwininfo -id "$help" | awk '/Width:/ {print $2}')" -ge "$screen_w" ]; }
deadline=$((SECONDS + wait_s))
until maximised; do
  [ "$SECONDS" -lt "$deadline" ] || fail "help did not maximise"
  sleep 0.1
done
[ -z "$shots" ] || shoot "$help" "$shots/windows-help-maximised.png"
press_in "Help" Escape
close_main "under a window manager"

echo "e2e: Windows program converted, showed help, took a file from its command line and closed"
