# Drives the window program with real X events (xdotool). Sourced by e2e.sh
# and scripts/screenshots.sh, on an X server of their own.
#
# Every wait has a deadline: windows are waited for by their title, and a
# missing one ends the run with a message instead of a hang.

E2E_TIMEOUT=${VORN_E2E_TIMEOUT:-60}
MAIN_TITLE='^VORN WAV file converter v1\.0$'

fail() {
    echo "FAIL: $*" >&2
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
start_program() {  # program, menu probe
    "$1" &
    PROGRAM_PID=$!
    MAIN_WINDOW=$(wait_window "$MAIN_TITLE")
    MENU_ITEMS=$(timeout "$E2E_TIMEOUT" "$2") || fail "menu probe failed"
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

# Types the name of a file in the program's folder into the file dialog
# titled $1, the first time that dialog is used, and confirms it.
choose_file() {  # dialog title regex, file name
    local dialog
    dialog=$(wait_window "$1")
    timeout "$E2E_TIMEOUT" xdotool windowfocus --sync "$dialog" || fail "could not focus $1"
    # The dialog opens with the folder's path in its name field. Adding
    # "/NAME" to it keeps the chooser in that folder; emptying the field
    # first would make it rewrite the path under the typing. Delete drops a
    # completion the chooser may offer.
    xdotool key --clearmodifiers End
    xdotool type --delay 40 "/$2"
    xdotool key --clearmodifiers Delete Return
    wait_window_gone "$1"
}

# Presses OK in the message box titled $1.
dismiss_box() {  # title regex
    local box
    box=$(wait_window "$1")
    timeout "$E2E_TIMEOUT" xdotool windowfocus --sync "$box" || fail "could not focus $1"
    xdotool key --clearmodifiers Return
    wait_window_gone "$1"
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
