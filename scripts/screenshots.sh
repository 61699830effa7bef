#!/bin/bash
# Takes the pictures of the window program that the README shows, on an X
# server of its own (Xvfb) with openbox for the title bars, so it runs the
# same on a desktop and on a server:
#   docs/screenshots/main-window.png  after converting a stereo recording
#   docs/screenshots/help-window.png  the help window
#   docs/screenshots/window-question.png  the question about a 48 kHz recording
#   docs/screenshots/window-finished.png  after "Yes, finished": what each stage did
# Usage: scripts/screenshots.sh [BUILD_DIR]    (default: build)
# Needs xvfb, xdotool, openbox, imagemagick and sox, and a build of the program.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ -z "${VORN_ON_OWN_X_SERVER:-}" ]; then
    VORN_ON_OWN_X_SERVER=1 exec "$root/tests/gui/with-xvfb.sh" "$0" "$build"
fi

. "$root/tests/gui/e2e-lib.sh"
# GTK 3's file dialogs, whatever session bus the desktop around offers.
use_dialog gtk
out="$root/docs/screenshots"
mkdir -p "$out"
work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-shots.XXXXXX")
trap 'stop_program; stop_window_manager; rm -rf "$work"' EXIT
cd "$work"

# Two seconds of 16-bit stereo at 16000 Hz.
bytes=$((2 * 16000 * 4))
{
    printf 'RIFF'; le32 $((36 + bytes)); printf 'WAVEfmt '
    le32 16; le16 1; le16 2; le32 16000; le32 64000; le16 4; le16 16
    printf 'data'; le32 $bytes
    head -c "$bytes" /dev/urandom
} > prompt.wav

start_window_manager
start_program "$build/bin/vorn-wav-converter" "$build/bin/vorn_gui_menu_probe"
click_menu_for_dialog "Select input WAV file" '^Open$'
choose_file '^Open$' prompt.wav
dismiss_box '^Input WAV file$'
click_menu_for_dialog "Select output WAV file" '^Save As$'
choose_file '^Save As$' prompt-8bit.wav
converted() { test "$(file_size prompt-8bit.wav)" -eq $((44 + bytes / 4)); }
click_menu_until "Convert!" converted
wait_for "conversion" converted
shoot "$MAIN_WINDOW" "$out/main-window.png"

click_menu_for_dialog "Help" '^Help$'
help=$(wait_window '^Help$')
shoot "$help" "$out/help-window.png"
# The help window has the keyboard once shown.
xdotool key Escape
wait_window_gone '^Help$'

# A recording as a phone makes it (48 kHz stereo), quiet, with a second of
# room before the words and more after: the question, then a finished prompt.
sox -n -r 48000 -b 16 -c 2 words.wav synth 1.2 sine 300-900 sine 450-1200 tremolo 4 90 vol 0.05 pad 1 1.5
click_menu_for_dialog "Select input WAV file" '^Open$'
choose_file '^Open$' words.wav
question=$(wait_window '^VORN WAV file converter$')
shoot "$question" "$out/window-question.png"
answer_box '^VORN WAV file converter$' f
click_menu_for_dialog "Select output WAV file" '^Save As$'
choose_file '^Save As$' words-prompt.wav
finished() { test "$(file_size words-prompt.wav)" -gt 44; }
click_menu_until "Convert!" finished
wait_for "the finished prompt" finished
shoot "$MAIN_WINDOW" "$out/window-finished.png"
echo "wrote main-window.png, help-window.png, window-question.png and window-finished.png in $out"
