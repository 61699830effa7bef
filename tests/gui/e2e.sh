#!/bin/bash
# End-to-end runs of the built window program with real X events.
#   e2e.sh convert  PROGRAM MENU_PROBE   a stereo file through the dialogs to
#                                        its 8-bit output, byte for byte
#   e2e.sh bad-file PROGRAM MENU_PROBE   a file that is no WAV file: the error
#                                        notice, and nothing converted
#   e2e.sh resample PROGRAM MENU_PROBE   recordings the plain mode refuses (44.1
#                                        kHz 24-bit stereo WAV, 48 kHz MP3, a
#                                        phone's AAC .m4a):
#                                        "No" leaves them refused, "Yes" makes
#                                        the command line's -R bytes, and
#                                        "Yes, finished" its -R --finish bytes
#   e2e.sh handed PROGRAM MENU_PROBE     a file named on the command line, and
#                                        one dropped onto the log from a file
#                                        manager, taken as if chosen
#   e2e.sh dialogs PROGRAM MENU_PROBE [portal|gtk|fallback]
#                                        the file dialog the session gives:
#                                        brand-new names typed key by key in an
#                                        empty folder and beside files of other
#                                        letters, non-ASCII names, the names
#                                        chosen last offered again, cancelling,
#                                        Save As beside the recording, asking
#                                        before replacing
#   e2e.sh keyboard PROGRAM MENU_PROBE   the menu bar from F10 and Alt
#   e2e.sh focus PROGRAM MENU_PROBE [portal|gtk|fallback]
#                                        under openbox: each dialog, box and
#                                        the help window takes the keyboard
#                                        itself, opened by click or key, and
#                                        Escape closes each
#   e2e.sh frames PROGRAM MENU_PROBE     under openbox: the help window
#                                        minimises on its own, maximises and
#                                        keeps its size otherwise; dialogs
#                                        belong to the main window
set -u
scenario=$1 program=$2 probe=$3 dialog=${4:-gtk}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/e2e-lib.sh"
# The portal answers on a session bus of this run's own.
if [ "$dialog" = portal ] && [ -z "${VORN_E2E_SESSION_BUS:-}" ]; then
    VORN_E2E_SESSION_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
use_dialog "$dialog"

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-e2e.XXXXXX") || exit 1
E2E_FAILURE_SHOT="$PWD/e2e-$scenario-failure.png"
trap 'stop_program; stop_window_manager; rm -rf "$work"' EXIT
cd "$work" || exit 1

# 16-bit stereo at 16000 Hz: 300 frames whose first channel walks through
# samples with known 8-bit results; the second channel must not matter.
write_stereo_input() {  # file
    local i
    {
        printf 'RIFF'; le32 $((36 + frames * 4)); printf 'WAVEfmt '
        le32 16; le16 1; le16 2; le32 16000; le32 64000; le16 4; le16 16
        printf 'data'; le32 $((frames * 4))
        for ((i = 0; i < frames; i++)); do le16 $((${lefts[i % 8]} & 65535)); le16 $(((i * 7919) & 65535)); done
    } > "$1"
}
# What write_stereo_input's file converts to.
write_expected_output() {  # file
    local i
    {
        printf 'RIFF'; le32 $((36 + frames)); printf 'WAVEfmt '
        le32 16; le16 1; le16 1; le32 16000; le32 16000; le16 1; le16 8
        printf 'data'; le32 $frames
        for ((i = 0; i < frames; i++)); do byte "${outs[i % 8]}"; done
    } > "$1"
}
lefts=(-32768 -256 -255 0 255 256 32767 1000)
outs=(0 127 128 128 128 129 255 131)
frames=300

# In the current folder: the Open dialog takes a name typed while no such
# file exists (the file appears just before Enter, so the stereo notice
# shows the program opened exactly that name), and the Save dialog creates
# the file typed (staged at once, under its name once converted).
typed_names_here() {  # input name, output name
    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    check_centred_over_main "$(wait_window '^Open$')"
    type_file_name '^Open$' "$1"
    write_stereo_input "$1"
    confirm_file_dialog '^Open$'
    dismiss_box '^Input WAV file$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' "$2"
    wait_for "output file $2 staged" staged "$2"
    click_menu_until "Convert!" written_or_refused "$2"
    wait_for "output file $2 written" test -e "$2"
    stop_program
}

case "$scenario" in
convert)
    write_stereo_input input.wav
    write_expected_output expected.wav

    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' input.wav
    dismiss_box '^Input WAV file$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' output.wav
    wait_for "output file staged" staged output.wav
    test -e output.wav && fail "the output has its name before any run"
    click_menu_until "Convert!" written_or_refused output.wav
    # The output takes its name only when the run has ended complete.
    wait_for "output complete" test -e output.wav
    cmp output.wav expected.wav || fail "output bytes differ from the expected 8-bit mono file"
    program_running || fail "the program ended"
    ;;
bad-file)
    # Long enough to pass the size check, but no RIFF header.
    for ((i = 0; i < 64; i++)); do printf 'This is a text file, not a recording.\n'; done > notes.wav
    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' notes.wav
    dismiss_box '^Input WAV file error$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' output.wav
    wait_for "output file staged" staged output.wav
    click_menu_for_dialog "Convert!" '^Input WAV file error$'
    # "Input file not open."
    dismiss_box '^Input WAV file error$'
    test -e output.wav && fail "something was written to the output"
    program_running || fail "the program ended"
    # The staged output that was never converted goes with the program.
    stop_program
    staged output.wav && fail "a staged output outlived the program"
    ;;
resample)
    cli=$(dirname "$probe")/vorn-wav-convert
    sox -n -r 44100 -b 24 -c 2 recording.wav synth 1.5 sine 700 sine 1100 vol 0.5 || fail "sox failed"
    ffmpeg -v error -f lavfi -i 'sine=frequency=500:sample_rate=48000:duration=1.5' -b:a 128k phone.mp3 ||
        fail "ffmpeg failed"
    # A phone's voice memo: AAC in .m4a, which FFmpeg's libraries decode.
    ffmpeg -v error -f lavfi -i 'sine=frequency=600:sample_rate=44100:duration=1.5' -c:a aac memo.m4a ||
        fail "ffmpeg failed"
    start_program "$program" "$probe"
    # The question first, captioned with the program's name; No: the
    # refusal, as always, and Convert! has no input.
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' recording.wav
    answer_box '^VORN WAV file converter$' n
    answer_box '^Input WAV file error$' Return
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' refused.wav
    click_menu_for_dialog "Convert!" '^Input WAV file error$'
    dismiss_box '^Input WAV file error$'
    test -e refused.wav && fail "a recording left refused was converted"
    # Yes: the same bytes as the command line's -R, for each recording.
    for input in recording.wav phone.mp3 memo.m4a; do
        "$cli" -q -R "$input" "expected-$input.wav" || fail "vorn-wav-convert -R $input failed"
        click_menu_for_dialog "Select input WAV file" '^Open$'
        choose_file '^Open$' "$input"
        answer_box '^VORN WAV file converter$' Return
        # Yes opens the recording in the resampling mode before the command ends.
        click_menu_for_dialog "Select output WAV file" '^Save As$'
        choose_file '^Save As$' "prompt-$input.wav"
        click_menu_until "Convert!" written_or_refused "prompt-$input.wav"
        wait_for "prompt of $input written" test -e "prompt-$input.wav"
        cmp "prompt-$input.wav" "expected-$input.wav" || fail "the window's prompt of $input differs from -R's"
    done
    # Yes, finished (its key F): the bytes of -R --finish.
    "$cli" -q -R --finish recording.wav expected-finished.wav || fail "vorn-wav-convert -R --finish failed"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' recording.wav
    answer_box '^VORN WAV file converter$' f
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' finished.wav
    click_menu_until "Convert!" written_or_refused finished.wav
    wait_for "finished prompt written" test -e finished.wav
    cmp finished.wav expected-finished.wav || fail "the window's finished prompt differs from -R --finish's"
    program_running || fail "the program ended"
    stop_program
    # Without the mode's libraries (a file that is no library stands in for
    # libsoxr) the refusal is all: no question, and the Open dialog offers
    # WAV files alone.
    mkdir -p "$HOME/no-audio-libraries"
    echo "not a library" > "$HOME/no-audio-libraries/libsoxr.so.0"
    E2E_PROGRAM_ENV+=("LD_LIBRARY_PATH=$HOME/no-audio-libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' recording.wav
    dismiss_box '^Input WAV file error$'
    sync_with_help
    [ -z "$(xdotool search --onlyvisible --name '^VORN WAV file converter$' 2>/dev/null)" ] ||
        fail "the question came without the libraries"
    program_running || fail "the program ended"
    ;;
handed)
    write_expected_output expected.wav
    # After the stereo notice of an input taken: the output through the
    # Save dialog, which starts in the input's folder, converted to the
    # expected bytes.
    convert_taken_input() {  # output name, what was taken, the input's folder
        local output=$3/$1
        dismiss_box '^Input WAV file$'
        click_menu_for_dialog "Select output WAV file" '^Save As$'
        choose_file '^Save As$' "$1"
        click_menu_until "Convert!" written_or_refused "$output"
        wait_for "output of $2" test -e "$output"
        cmp "$output" expected.wav || fail "$2 converted to other bytes"
    }
    # Named on the command line, as "Open with" and the menu entry's %f do:
    # the stereo notice shows the file was inspected, the output its bytes.
    write_stereo_input 'given input.wav'
    start_program "$program" "$probe" "$PWD/given input.wav"
    convert_taken_input given.wav "the file given on the command line" .
    stop_program

    # Dragged from a file manager onto the log, under a name that its URI
    # escapes; the log does not take it as text.
    mkdir dropped
    write_stereo_input 'dropped/grüße id.wav'
    start_program "$program" "$probe"
    read -r _ _ w h < <(window_geometry "$MAIN_WINDOW")
    uri="file://$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$PWD/dropped/grüße id.wav")"
    timeout "$E2E_TIMEOUT" "$(dirname "$probe")/vorn_gui_xdnd_drop" "$MAIN_WINDOW" $((w / 2)) $((h / 2)) "$uri" ||
        fail "the drop failed"
    convert_taken_input dropped.wav "the file dropped" dropped
    program_running || fail "the program ended"
    ;;
dialogs)
    mkdir empty others intl
    : > others/alpha.wav
    : > others/zulu.wav
    (cd empty && typed_names_here va.wav vb.wav) || exit 1
    [ "$(ls empty | tr '\n' ' ')" = "va.wav vb.wav " ] || fail "unexpected files: $(ls empty)"
    (cd others && typed_names_here quiet.wav new.wav) || exit 1
    [ "$(ls others | tr '\n' ' ')" = "alpha.wav new.wav quiet.wav zulu.wav " ] || fail "unexpected files: $(ls others)"

    # With no output chosen yet, Save As starts beside the recording: a
    # bare name lands in the recording's folder. A name that exists is taken
    # only after a question, which No answers by going back to the dialog.
    mkdir beside
    write_stereo_input beside/recording.wav
    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    choose_file '^Open$' "$PWD/beside/recording.wav"
    dismiss_box '^Input WAV file$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' prompt.wav
    (cd beside && wait_for "output staged beside the recording" staged prompt.wav) || exit 1
    click_menu_until "Convert!" written_or_refused beside/prompt.wav
    wait_for "output beside the recording written" test -e beside/prompt.wav
    cp beside/prompt.wav written.wav
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    dialog=$(wait_window '^Save As$')
    shown_windows() { xdotool search --onlyvisible --class '.' 2>/dev/null | sort; }
    shown_windows > before-question
    focus_window "$dialog"
    xdotool key --clearmodifiers Return
    # A window that was not there before, the dialog still shown.
    question_up() { [ -n "$(shown_windows | comm -13 before-question -)" ]; }
    wait_for "a question before replacing prompt.wav" question_up
    question=$(shown_windows | comm -13 before-question - | head -n 1)
    [ -n "$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null)" ] || fail "Save As went before its question"
    focus_window "$question"
    xdotool key --clearmodifiers Escape
    question_gone() { ! shown_windows | grep -qx "$question"; }
    wait_for "the question answered No" question_gone
    [ -n "$(xdotool search --onlyvisible --name '^Save As$' 2>/dev/null)" ] || fail "No closed the Save As dialog"
    cancel_file_dialog '^Save As$'
    sync_with_help
    cmp beside/prompt.wav written.wav || fail "the prompt changed after No"
    [ -z "$(ls -A beside | grep '^\.')" ] || fail "an output was staged after No: $(ls -A beside)"
    stop_program

    cd intl || exit 1
    input='grüße-音声.wav' output='ausgabe-出力.wav'
    start_program "$program" "$probe"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    type_file_name '^Open$' "$input"
    write_stereo_input "$input"
    confirm_file_dialog '^Open$'
    dismiss_box '^Input WAV file$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    choose_file '^Save As$' "$output"
    wait_for "output file $output staged" staged "$output"
    click_menu_until "Convert!" written_or_refused "$output"
    wait_for "output file $output written" test -e "$output"
    # Enter alone takes the names chosen last: the stereo notice again, and
    # the output staged and written again.
    rm "$output"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    accept_offered_name '^Open$'
    dismiss_box '^Input WAV file$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    accept_offered_name '^Save As$'
    wait_for "output file $output staged again" staged "$output"
    click_menu_until "Convert!" written_or_refused "$output"
    wait_for "output file $output written again" test -e "$output"
    # Cancelled, neither dialog chooses anything: nothing inspected, nothing
    # staged.
    rm "$output"
    click_menu_for_dialog "Select input WAV file" '^Open$'
    cancel_file_dialog '^Open$'
    click_menu_for_dialog "Select output WAV file" '^Save As$'
    cancel_file_dialog '^Save As$'
    sync_with_help
    [ -z "$(xdotool search --onlyvisible --name '^Input WAV file' 2>/dev/null)" ] || fail "a cancelled Open inspected a file"
    [ "$(ls -A)" = "$input" ] || fail "unexpected files after cancelling: $(ls -A)"
    program_running || fail "the program ended"
    ;;
keyboard)
    start_program "$program" "$probe"
    # F10 highlights the first item; Right moves to the second, Enter runs it.
    keys_for_dialog '^Save As$' F10 Right Return
    focus_window "$(wait_window '^Save As$')"
    xdotool key --clearmodifiers Escape
    wait_window_gone '^Save As$'
    # A lone Alt does the same; "Convert!" with nothing chosen says so.
    keys_for_dialog '^Input WAV file error$' alt Right Right Return
    dismiss_box '^Input WAV file error$'
    # Escape leaves the bar: Enter then runs nothing. Left from the first
    # item wraps round to "Help", which comes only once whatever Enter ran
    # has ended: no other window is there beside it.
    keys_for_dialog '^Help$' F10 Escape Return F10 Left Return
    [ -z "$(xdotool search --onlyvisible --name '^(Open|Save As|Input WAV file error)$' 2>/dev/null)" ] ||
        fail "a command ran after Escape"
    ;;
focus)
    # The program gives its windows the keyboard: this test never does,
    # after the main window's first.
    start_window_manager
    start_program "$program" "$probe"
    focus_window "$MAIN_WINDOW"
    # Waits until the window titled $1 has the keyboard by the program's
    # doing, then closes it with the key $2. A GTK dialog may hold the
    # keyboard a moment before it takes keys: the key is given again while
    # the dialog stays and keeps the keyboard five seconds on. The main
    # window takes the keyboard back only once the window has gone: seen
    # with the keyboard while the window is still shown afterwards, it took
    # keys meant for the window.
    takes_keyboard_then() {  # title regex, key
        local window try i main_had_keyboard
        window=$(wait_window "$1")
        wait_for "$1 holding the keyboard by itself" has_focus "$window"
        for try in 1 2 3; do
            xdotool key --clearmodifiers "$2"
            for ((i = 0; i < 50; i++)); do
                main_had_keyboard=no
                has_focus "$MAIN_WINDOW" && main_had_keyboard=yes
                [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] || return 0
                [ "$main_had_keyboard" = no ] || fail "the main window took the keyboard while $1 was still shown"
                sleep 0.1
            done
            # Without the keyboard it may have just gone, as it should.
            if ! has_focus "$window"; then
                [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] || return 0
                fail "$1 lost the keyboard"
            fi
            echo "e2e: $1 stayed after $2; pressing it again" >&2
        done
        wait_window_gone "$1"
    }
    main_has_keyboard() { has_focus "$MAIN_WINDOW"; }
    # Opened from the keyboard: F10, then Left wraps round to Help.
    xdotool key --clearmodifiers F10 Left Return
    takes_keyboard_then '^Help$' Escape
    wait_for "the main window focused after help" main_has_keyboard
    xdotool key --clearmodifiers F10 Right Return
    takes_keyboard_then '^Save As$' Escape
    wait_for "the main window focused after Save As" main_has_keyboard
    # Opened by a click.
    for item in "Select input WAV file:^Open$" "Select output WAV file:^Save As$" "Help:^Help$"; do
        click_menu_for_dialog "${item%%:*}" "${item#*:}"
        takes_keyboard_then "${item#*:}" Escape
        wait_for "the main window focused after ${item#*:}" main_has_keyboard
    done
    click_menu_for_dialog "Convert!" '^Input WAV file error$'
    takes_keyboard_then '^Input WAV file error$' Return
    program_running || fail "the program ended"
    ;;
frames)
    start_window_manager
    start_program "$program" "$probe"
    main_frame=$(printf '0x%x' "$MAIN_WINDOW")
    click_menu_for_dialog "Convert!" '^Input WAV file error$'
    box=$(wait_window '^Input WAV file error$')
    props=$(xprop -id "$box")
    grep -q "WM_TRANSIENT_FOR(WINDOW): window id # $main_frame" <<<"$props" || fail "the box is no dialog of the main window"
    grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" || fail "the box is no dialog"
    # Motif hints: functions move and close only; no minimise or maximise.
    grep -q '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a' <<<"$props" || fail "box frame: $(grep MOTIF <<<"$props")"
    # Openbox offers minimising to every dialog whatever the hints say (see
    # docs/DEVELOPING.md); maximising and sizing it does not.
    actions=$(xprop -id "$box" _NET_WM_ALLOWED_ACTIONS)
    for action in MAXIMIZE_HORZ MAXIMIZE_VERT RESIZE; do
        ! grep -q "_NET_WM_ACTION_$action" <<<"$actions" || fail "the box can $action: $actions"
    done
    dismiss_box '^Input WAV file error$'

    click_menu_for_dialog "Help" '^Help$'
    help=$(wait_window '^Help$')
    props=$(xprop -id "$help")
    grep -q "window id # of group leader: $main_frame" <<<"$props" || fail "help is not in the main window's group"
    grep -q '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG' <<<"$props" || fail "help is no dialog"
    actions=$(xprop -id "$help" _NET_WM_ALLOWED_ACTIONS)
    for action in MINIMIZE MAXIMIZE_HORZ MAXIMIZE_VERT CLOSE; do
        grep -q "_NET_WM_ACTION_$action" <<<"$actions" || fail "help cannot $action: $actions"
    done
    # Minimising help (as its button does; the pointer stays over the main
    # window) leaves the main window as it is; clicking the main window,
    # which takes no input meanwhile, brings help back.
    xdotool windowminimize "$help"
    iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }
    wait_for "help minimised" iconic "$help"
    # That it stays so has no state to wait for: it is watched for a second.
    sleep 1
    iconic "$help" || fail "help came back by itself"
    ! xprop -id "$MAIN_WINDOW" _NET_WM_STATE | grep -q _NET_WM_STATE_HIDDEN || fail "minimising help hid the main window"
    xwininfo -id "$MAIN_WINDOW" | grep -q 'Map State: IsViewable' || fail "minimising help unmapped the main window"
    read -r x y w h < <(window_geometry "$MAIN_WINDOW")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
    shown_again() { xwininfo -id "$help" | grep -q 'Map State: IsViewable'; }
    wait_for "help back after clicking the main window" shown_again
    # Openbox animates the frame back into place.
    settled() { local a; a=$(window_geometry "$help"); sleep 0.3; [ "$a" = "$(window_geometry "$help")" ]; }
    wait_for "help back in place" settled
    read -r x y w h < <(window_geometry "$help")
    [ "$w $h" = "363 175" ] || fail "help is $w x $h"
    screen_w=$(xdotool getdisplaygeometry | cut -d ' ' -f 1)
    # A double click on the title bar maximises, as the maximise button.
    xdotool mousemove $((x + w / 2)) $((y - 8)) click --repeat 2 --delay 80 1
    maximised() { read -r _ _ mw _ < <(window_geometry "$help"); [ "$mw" -ge "$screen_w" ]; }
    wait_for "help maximised" maximised
    read -r mx my mw mh < <(window_geometry "$help")
    xdotool mousemove $((mx + mw / 2)) $((my - 8)) click --repeat 2 --delay 80 1
    restored() { read -r _ _ rw rh < <(window_geometry "$help"); [ "$rw $rh" = "363 175" ]; }
    wait_for "help restored to 363 x 175" restored
    # Dragging the bottom right corner leaves the size as it is.
    read -r x y w h < <(window_geometry "$help")
    xdotool mousemove $((x + w + 1)) $((y + h + 1)) mousedown 1 \
        mousemove $((x + w + 40)) $((y + h + 40)) sleep 0.3 mousemove $((x + w + 80)) $((y + h + 80)) mouseup 1
    # A size that stays has no state to wait for: openbox is given time to
    # resize, and the frame must have settled.
    sleep 1.5
    wait_for "help settled after the drag" settled
    read -r x y w h < <(window_geometry "$help")
    [ "$w $h" = "363 175" ] || fail "dragging the border resized help to $w x $h"
    # Closed, help gives the keyboard back to the main window.
    focus_window "$help"
    xdotool key --clearmodifiers alt+F4
    wait_window_gone '^Help$'
    main_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$MAIN_WINDOW" ]; }
    wait_for "the main window focused after help" main_focused
    ;;
*)
    echo "usage: e2e.sh convert|bad-file|handed|dialogs|focus|keyboard|frames PROGRAM MENU_PROBE [portal|gtk|fallback]" >&2
    exit 2
    ;;
esac
echo "PASS: $scenario"
