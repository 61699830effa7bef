#!/bin/bash
# End-to-end runs of the built window program with real X events.
#   e2e.sh convert  PROGRAM MENU_PROBE   a stereo file through the dialogs to
#                                        its 8-bit output, byte for byte
#   e2e.sh bad-file PROGRAM MENU_PROBE   a file that is no WAV file: the error
#                                        notice, and nothing converted
set -u
scenario=$1 program=$2 probe=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-e2e.XXXXXX") || exit 1
E2E_FAILURE_SHOT="$PWD/e2e-$scenario-failure.png"
trap 'stop_program; rm -rf "$work"' EXIT
cd "$work" || exit 1

case "$scenario" in
convert)
    # 16-bit stereo at 16000 Hz: 300 frames whose first channel walks through
    # samples with known 8-bit results; the second channel must not matter.
    lefts=(-32768 -256 -255 0 255 256 32767 1000)
    outs=(0 127 128 128 128 129 255 131)
    frames=300
    {
        printf 'RIFF'; le32 $((36 + frames * 4)); printf 'WAVEfmt '
        le32 16; le16 1; le16 2; le32 16000; le32 64000; le16 4; le16 16
        printf 'data'; le32 $((frames * 4))
        for ((i = 0; i < frames; i++)); do le16 $((${lefts[i % 8]} & 65535)); le16 $(((i * 7919) & 65535)); done
    } > input.wav
    {
        printf 'RIFF'; le32 $((36 + frames)); printf 'WAVEfmt '
        le32 16; le16 1; le16 1; le32 16000; le32 16000; le16 1; le16 8
        printf 'data'; le32 $frames
        for ((i = 0; i < frames; i++)); do byte "${outs[i % 8]}"; done
    } > expected.wav

    start_program "$program" "$probe"
    click_menu "Select input WAV file"
    choose_file '^Open$' input.wav
    dismiss_box '^Input WAV file$'
    click_menu "Select output WAV file"
    choose_file '^Save As$' output.wav
    wait_for "output file created" test -e output.wav
    click_menu "Convert!"
    # The file is small enough to stay in the stream's buffer until the run
    # closes it, so its full size means the run is over.
    wait_for "output complete" test "$(file_size output.wav)" -eq "$(file_size expected.wav)"
    cmp output.wav expected.wav || fail "output bytes differ from the expected 8-bit mono file"
    program_running || fail "the program ended"
    ;;
bad-file)
    # Long enough to pass the size check, but no RIFF header.
    for ((i = 0; i < 64; i++)); do printf 'This is a text file, not a recording.\n'; done > notes.wav
    start_program "$program" "$probe"
    click_menu "Select input WAV file"
    choose_file '^Open$' notes.wav
    dismiss_box '^Input WAV file error$'
    click_menu "Select output WAV file"
    choose_file '^Save As$' output.wav
    wait_for "output file created" test -e output.wav
    click_menu "Convert!"
    # "Input file not open."
    dismiss_box '^Input WAV file error$'
    [ "$(file_size output.wav)" -eq 0 ] || fail "something was written to the output"
    program_running || fail "the program ended"
    ;;
*)
    echo "usage: e2e.sh convert|bad-file PROGRAM MENU_PROBE" >&2
    exit 2
    ;;
esac
echo "PASS: $scenario"
