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
start_program() {  # program, menu probe
    "$1" &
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

# Which file dialog the program shows: "desktop" (GTK's, through FLTK, when
# GTK is installed) or "fallback" (the program's own). The fallback is the
# one FLTK's own option FNFCUsesGTK:0 in the user's preferences asks for.
E2E_DIALOG=${E2E_DIALOG:-desktop}
use_fallback_dialog() {
    E2E_DIALOG=fallback
    mkdir -p "$HOME/.fltk/fltk.org"
    printf '; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n[.]\n\n[./options]\nFNFCUsesGTK:0\n' \
        > "$HOME/.fltk/fltk.org/fltk.prefs"
}
# GTK asks the accessibility bus and the recent-files list for nothing we
# need here.
export NO_AT_BRIDGE=1
mkdir -p "$HOME/.local/share" 2>/dev/null

# Types a name into the file dialog titled $1, one key at a time, as a
# person would, leaving it open. A name without a slash is in the folder the
# dialog shows.
type_file_name() {  # dialog title regex, name
    local dialog
    dialog=$(wait_window "$1")
    focus_window "$dialog"
    if [ "$E2E_DIALOG" = desktop ] && [[ "$1" == *Open* ]]; then
        # GTK's Open dialog may show its location field or not; a slash
        # opens it either way (a letter would search the list instead).
        xdotool key --clearmodifiers slash
        sleep 0.5
    fi
    # Replaces the name offered.
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 60 "$2"
    sleep 0.2
}

confirm_file_dialog() {  # dialog title regex
    xdotool key --clearmodifiers Return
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

# Gives a window the keyboard and waits until it has it; GTK windows take
# keys only a moment after they are mapped.
focus_window() {  # window id
    has_focus() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; }
    local deadline=$((SECONDS + E2E_TIMEOUT))
    until has_focus "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "window $1 never took the keyboard"
        xdotool windowactivate "$1" >/dev/null 2>&1 || xdotool windowfocus "$1" >/dev/null 2>&1
        sleep 0.2
    done
    sleep 0.3
}

# Presses OK in the message box titled $1.
dismiss_box() {  # title regex
    local box
    box=$(wait_window "$1")
    focus_window "$box"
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
