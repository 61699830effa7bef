# Drives the window program with real X events (xdotool). Sourced by e2e.sh
# and scripts/screenshots.sh, on an X server of their own.
#
# Every wait has a deadline: windows are waited for by their title, and a
# missing one ends the run with a message instead of a hang.

source "$(dirname "${BASH_SOURCE[0]}")/x-input.sh"

E2E_TIMEOUT=${VORN_E2E_TIMEOUT:-60}
# The main window's caption carries the project's version.
E2E_VERSION=$(sed -n 's/^project(VornWavConverter VERSION \([0-9.]*\).*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../../CMakeLists.txt")
MAIN_TITLE="^VORN WAV file converter v${E2E_VERSION//./\\.}\$"

fail() {
    echo "FAIL: $*" >&2
    # Who holds the keyboard, and what the window manager last made active:
    # a focus that moved away is otherwise a mystery afterwards.
    local focus active
    focus=$(xdotool getwindowfocus 2>/dev/null) || focus=
    active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{print $NF}') || active=
    echo "keyboard: ${focus:-none} \"$( [ -n "$focus" ] && xdotool getwindowname "$focus" 2>/dev/null)\"; active: ${active:-none}" >&2
    if [ -n "${E2E_FAILURE_SHOT:-}" ]; then
        import -window root "$E2E_FAILURE_SHOT" 2>/dev/null && echo "screen at failure: $E2E_FAILURE_SHOT" >&2
    fi
    exit 1
}

# The id of the visible window whose title matches the regular expression.
wait_window() {
    local id
    id=$(timeout "$E2E_TIMEOUT" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] || fail "no window titled $1 within ${E2E_TIMEOUT}s"
    echo "$id"
}

wait_window_gone() {
    local deadline=$((SECONDS + E2E_TIMEOUT))
    while [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; do
        [ "$SECONDS" -lt "$deadline" ] || fail "window titled $1 still open after ${E2E_TIMEOUT}s"
        sleep 0.1
    done
}

# True when the output NAME (in the current folder) is staged: the program
# writes to a hidden file beside it until a run ends complete.
staged() {  # name
    compgen -G ".$1.*" >/dev/null
}

wait_for() {  # description, then a command that succeeds when the wait is over
    local what=$1 deadline=$((SECONDS + E2E_TIMEOUT))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$what: not within ${E2E_TIMEOUT}s"
        sleep 0.1
    done
}

# Starts the program in the current folder (where the file dialogs open) and
# learns where its menu items are.
start_program() {  # program, menu probe, the program's arguments...
    E2E_TOOLS=$(dirname "$2")
    env "${E2E_PROGRAM_ENV[@]}" "$1" "${@:3}" &
    PROGRAM_PID=$!
    MAIN_WINDOW=$(wait_window "$MAIN_TITLE")
    MENU_ITEMS=$(timeout "$E2E_TIMEOUT" "$2") || fail "menu probe failed"
}

# Openbox, for the frames: title bars, maximising, dialogs of a window.
start_window_manager() {
    openbox --sm-disable >/dev/null 2>&1 &
    WM_PID=$!
    wait_for "openbox running" window_manager_running
}

window_manager_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Absolute x, y, width and height of a window's client area.
window_geometry() {  # window id
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
                            /Width:/ {w = $2} /Height:/ {h = $2} END {print x, y, w, h}'
}

stop_window_manager() {
    if [ -n "${WM_PID:-}" ] && kill -0 "$WM_PID" 2>/dev/null; then
        kill "$WM_PID"
        wait "$WM_PID" 2>/dev/null
    fi
    WM_PID=
}

stop_program() {
    if [ -n "${PROGRAM_PID:-}" ] && kill -0 "$PROGRAM_PID" 2>/dev/null; then
        kill "$PROGRAM_PID"
        wait "$PROGRAM_PID" 2>/dev/null
    fi
    PROGRAM_PID=
}

program_running() { kill -0 "$PROGRAM_PID" 2>/dev/null; }

click_menu() {  # caption
    local x y
    read -r x y < <(printf '%s\n' "$MENU_ITEMS" | awk -F '\t' -v c="$1" '$1 == c { print $2, $3 }')
    [ -n "$x" ] || fail "no menu item $1"
    program_running || fail "the program is gone before clicking $1"
    timeout "$E2E_TIMEOUT" xdotool mousemove --sync --window "$MAIN_WINDOW" "$x" "$y" click 1 ||
        fail "could not click $1"
}

# Clicks a menu item that opens the dialog titled $2. A click given while
# the program still ends a command (a slow one under the sanitizers, or on a
# busy machine) is dropped, as a person's would be, and the program shows
# nothing of that ending: the click is given again while no dialog came.
click_menu_for_dialog() {  # caption, dialog title regex
    local try
    for try in 1 2 3 4 5; do
        click_menu "$1"
        timeout $((4 * try)) xdotool search --sync --onlyvisible --name "$2" >/dev/null 2>&1 && return 0
    done
    fail "no dialog $2 after clicking $1 five times"
}

# Presses keys in the main window that open the dialog titled $1; given
# again while no dialog came, as click_menu_for_dialog.
keys_for_dialog() {  # dialog title regex, keys...
    local try
    for try in 1 2 3 4 5; do
        focus_window "$MAIN_WINDOW"
        xdotool key --clearmodifiers "${@:2}"
        timeout $((4 * try)) xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
        # Out of the menu bar, if the keys left it open.
        has_focus "$MAIN_WINDOW" && xdotool key --clearmodifiers Escape
    done
    fail "no dialog $1 after pressing $* five times"
}

# The CPU time the program has used, in clock ticks.
program_cpu() { awk '{print $14 + $15}' "/proc/$PROGRAM_PID/stat" 2>/dev/null; }

# True when the program used no CPU for two seconds: it waits for input. A
# conversion under way, even one starved by a busy machine, uses some.
program_idle() {
    local before i
    before=$(program_cpu)
    for ((i = 0; i < 4; i++)); do
        sleep 0.5
        [ "$(program_cpu)" = "$before" ] || return 1
    done
}

# Clicks a menu item until what it does shows: the command given by "$@"
# succeeds. A click dropped while a command ended (as above) shows nothing
# and leaves the program idle: only then is it given again. A click that was
# taken is never given again, however long its command runs (a conversion
# under the sanitizers on a busy machine): a second one would land after it.
click_menu_until() {  # caption, a command that succeeds once the item ran
    local try deadline
    for try in 1 2 3 4 5; do
        click_menu "$1"
        deadline=$((SECONDS + E2E_TIMEOUT))
        until "${@:2}"; do
            [ "$SECONDS" -lt "$deadline" ] || fail "nothing came of clicking $1 within ${E2E_TIMEOUT}s"
            # Idle, the program has ended whatever the click began: looked
            # at once more before the click is given again.
            if program_idle; then
                "${@:2}" && return 0
                continue 2
            fi
        done
        return 0
    done
    fail "nothing came of clicking $1 five times"
}

# True once the output file is written, or a box says why not.
written_or_refused() {  # output file
    [ -e "$1" ] || xdotool search --onlyvisible --name ' error$' >/dev/null 2>&1
}

# Which file dialog the program is to show, by what the session offers it:
#   portal    a session bus with the XDG portal and its GTK backend (e2e.sh
#             runs itself again in a dbus-run-session for it)
#   gtk       no session bus: GTK 3, loaded by the program
#   fallback  neither GIO nor GTK can be loaded: the program's own dialog
# GTK keeps its settings in memory, so no run finds another's.
E2E_DIALOG=gtk
E2E_PROGRAM_ENV=()
export GSETTINGS_BACKEND=memory
use_dialog() {  # portal|gtk|fallback
    E2E_DIALOG=$1
    [ "$1" = portal ] || export DBUS_SESSION_BUS_ADDRESS="unix:path=$HOME/no-session-bus"
    if [ "$1" = fallback ]; then
        # Files by the libraries' names that the loader refuses; for the
        # program only, as the tools here may need the real ones.
        mkdir -p "$HOME/broken-libraries"
        local library
        for library in libgio-2.0.so.0 libgtk-3.so.0; do echo "not a library" > "$HOME/broken-libraries/$library"; done
        E2E_PROGRAM_ENV=("LD_LIBRARY_PATH=$HOME/broken-libraries${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}")
    fi
}

# The portal's file chooser version, 0 without one.
portal_version() {
    gdbus call --session --dest org.freedesktop.portal.Desktop --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.FileChooser version 2>/dev/null |
        sed -n 's/^(<uint32 \([0-9]*\)>,)$/\1/p' | grep . || echo 0
}

# Fails unless the file dialog window $1 (titled $2) is the one this
# session should give: the portal's (in the portal's own process, whose Open
# dialog is used from version 4, when it can start in the last file's
# folder), GTK 3's in the program, or the program's own. GTK 2 is never
# loaded, and each is a dialog of the main window.
check_dialog_path() {  # window id, title regex
    local maps owner pid expected=$E2E_DIALOG
    maps=$(cat "/proc/$PROGRAM_PID/maps")
    ! grep -q 'libgtk-x11-2\.0' <<<"$maps" || fail "GTK 2 is loaded"
    if [ "$expected" = portal ] && [[ "$2" == *Open* ]] && [ "$(portal_version)" -lt 4 ]; then expected=gtk; fi
    owner=$(xprop -id "$1" WM_TRANSIENT_FOR)
    [ "$owner" = "WM_TRANSIENT_FOR(WINDOW): window id # $(printf '0x%x' "$MAIN_WINDOW")" ] ||
        fail "the $2 dialog is no dialog of the main window: $owner"
    pid=$(xprop -id "$1" _NET_WM_PID | sed -n 's/.* = //p')
    case $expected in
    portal)
        [ -n "$pid" ] && [[ "$(cat "/proc/$pid/comm" 2>/dev/null)" == xdg-desktop-po* ]] ||
            fail "the $2 dialog is not the portal's (process ${pid:-unknown})" ;;
    gtk)
        grep -q 'libgtk-3\.so' <<<"$maps" || fail "GTK 3 is not loaded"
        [ "$pid" = "$PROGRAM_PID" ] || fail "the $2 dialog is not the program's GTK dialog (process ${pid:-unknown})" ;;
    fallback)
        ! grep -q 'libgtk\|libgio' <<<"$maps" || fail "GTK or GIO is loaded"
        # The program's own dialog opens at 520 x 360.
        local geometry
        geometry=$(window_geometry "$1")
        [ "${geometry#* * }" = "520 360" ] || fail "the $2 dialog is not the program's own: $geometry" ;;
    esac
}
# GTK asks the accessibility bus and the recent-files list for nothing we
# need here.
export NO_AT_BRIDGE=1
mkdir -p "$HOME/.local/share" 2>/dev/null

# The keys typed are read back: the field's text, copied to the clipboard,
# must be what was typed before Enter is pressed. A character the keyboard
# map lacks gets a key of its own for good first (vorn_gui_keyboard bind):
# xdotool would bind one only while pressing it, and a program that reads
# the map late (a busy machine) would read another character.
E2E_KEY_DELAY=${VORN_E2E_KEY_DELAY:-60}

keyboard_tool() { "$E2E_TOOLS/vorn_gui_keyboard" "$@"; }

# Types a text into the window that has the keyboard: runs of ASCII with
# "xdotool type", every other character by the key bound to it.
key_for_character() { xdotool key --delay "$2" "$(printf 'U%04X' "'$1")"; }
type_text() {  # text, milliseconds between keys
    keyboard_tool bind "$1" || fail "could not bind keys for $1"
    type_runs "$1" "$2" key_for_character
}

# The text of the field that has the keyboard in window $1, through the
# clipboard (select all, copy); fails when the window lost the keyboard.
field_text() {  # window id
    has_focus "$1" || return 1
    keyboard_tool clear-clipboard || return 1
    xdotool key --clearmodifiers ctrl+a ctrl+c
    has_focus "$1" || return 1
    # An empty selection copies nothing: a short wait, then typed again.
    keyboard_tool clipboard 15
}

# Replaces the text of the focused field of window $1 by $2 and checks it is
# there; typed again, more slowly, while it is not. $3, when given, is a key
# pressed first each time (GTK's Open dialog: the slash that opens its
# location field).
type_into_field() {  # window id, text, [key first]
    local attempt delay=$E2E_KEY_DELAY got=
    for attempt in 1 2 3 4 5; do
        focus_window "$1"
        [ -z "${3:-}" ] || xdotool key --clearmodifiers "$3"
        xdotool key --clearmodifiers ctrl+a
        type_text "$2" "$delay"
        got=$(field_text "$1") && [ "$got" = "$2" ] && return 0
        echo "e2e: typed \"$2\" into window $1, its field holds \"$got\"; typing it again" >&2
        delay=$((delay * 2))
    done
    fail "could not type \"$2\" into window $1: the field holds \"$got\""
}

# Types a name into the file dialog titled $1 and checks it is there,
# leaving the dialog open. A name without a slash is in the folder the
# dialog shows.
type_file_name() {  # dialog title regex, name
    local dialog first=
    dialog=$(wait_window "$1")
    check_dialog_path "$dialog" "$1"
    # GTK's Open dialog may show its location field or not; a slash opens
    # it either way (a letter would search the list instead), and in the
    # field it is replaced with the rest.
    if [ "$E2E_DIALOG" != fallback ] && [[ "$1" == *Open* ]]; then first=slash; fi
    type_into_field "$dialog" "$2" $first
}

# Takes the name the dialog titled $1 offers, as it offers it.
accept_offered_name() {  # dialog title regex
    local dialog
    dialog=$(wait_window "$1")
    check_dialog_path "$dialog" "$1"
    confirm_file_dialog "$1"
}

cancel_file_dialog() {  # dialog title regex
    local dialog
    dialog=$(wait_window "$1")
    focus_window "$dialog"
    xdotool key --clearmodifiers Escape
    wait_window_gone "$1"
}

# Presses Enter in the file dialog titled $1 and waits for it to go. GTK's
# location field may take an Enter for its completion of the name (the
# dialog stays, the file selected in its list): Enter is pressed again while
# the dialog is still there and still has the keyboard ten seconds on. An
# Open dialog asks nothing more, so it gets Enter again even when it lost the
# keyboard meanwhile (a slow program under the sanitizers); a Save dialog
# that lost it may be asking before replacing, which its caller answers.
confirm_file_dialog() {  # dialog title regex
    local dialog try i
    dialog=$(wait_window "$1")
    for try in 1 2 3; do
        focus_window "$dialog"
        xdotool key --clearmodifiers Return
        for ((i = 0; i < 100; i++)); do
            [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] || return 0
            sleep 0.1
        done
        has_focus "$dialog" || [ "$1" = '^Open$' ] || break
        echo "e2e: the dialog $1 stayed after Enter; pressing it again" >&2
    done
    wait_window_gone "$1"
}

# Chooses a file by its typed name in the dialog titled $1.
choose_file() {  # dialog title regex, file name
    type_file_name "$1" "$2"
    confirm_file_dialog "$1"
}

# A dialog stands centred over the main window, as far as the screen lets it
# (a dialog may be moved there a moment after it shows).
check_centred_over_main() {  # window id
    wait_for "dialog centred over the main window" centred_over_main "$1"
}

centred_over_main() {  # window id
    local mx my mw mh x y w h sw sh want_x want_y
    read -r mx my mw mh < <(window_geometry "$MAIN_WINDOW")
    read -r x y w h < <(window_geometry "$1")
    read -r sw sh < <(xdotool getdisplaygeometry)
    want_x=$((mx + (mw - w) / 2)); ((want_x < 0)) && want_x=0; ((want_x > sw - w)) && want_x=$((sw - w))
    want_y=$((my + (mh - h) / 2)); ((want_y < 0)) && want_y=0; ((want_y > sh - h)) && want_y=$((sh - h))
    # A window manager may add its title bar above.
    ((x >= want_x - 4 && x <= want_x + 4 && y >= want_y - 4 && y <= want_y + 30))
}

has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }

# Gives a window the keyboard and waits until it has it (the X server says
# so): keys go only to a window that has it.
focus_window() {  # window id
    local deadline=$((SECONDS + E2E_TIMEOUT)) i
    until has_focus "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "window $1 never took the keyboard"
        xdotool windowactivate "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1
        for ((i = 0; i < 10; i++)); do has_focus "$1" && return 0; sleep 0.1; done
    done
}

# Opens help and waits for it. The program takes the click only once the
# command before it has ended: whatever that command was to show has shown
# by then, so what did not show never will.
sync_with_help() {
    click_menu_for_dialog "Help" '^Help$'
}

# Presses OK in the message box titled $1.
dismiss_box() {  # title regex
    local box
    box=$(wait_window "$1")
    focus_window "$box"
    xdotool key --clearmodifiers Return
    wait_window_gone "$1"
}

# Answers the box titled $1 with a key, where another box of the same title
# may follow (the refusal, then the question): waits for this one to go.
answer_box() {  # title regex, key
    local box
    box=$(wait_window "$1")
    focus_window "$box"
    xdotool key --clearmodifiers "$2"
    box_gone() { ! xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -qx "$2"; }
    wait_for "box $box answered" box_gone "$1" "$box"
}

file_size() { stat -c %s "$1" 2>/dev/null || echo -1; }

# Little-endian integers as raw bytes.
# (printf -v, not $(...): a few thousand forks cost seconds.)
le16() {
    local bytes
    printf -v bytes '\\x%02x\\x%02x' $(($1 & 255)) $((($1 >> 8) & 255))
    printf "$bytes"
}
byte() {
    local escaped
    printf -v escaped '\\x%02x' $(($1 & 255))
    printf "$escaped"
}
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
