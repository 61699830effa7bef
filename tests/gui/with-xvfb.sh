#!/bin/bash
# Runs a command on an X server of its own: Xvfb on a display number it picks
# itself (so parallel runs never meet), gone again when the command ends. The
# command also gets a HOME of its own, with the XDG folders of settings,
# data, cache and state in it, so nothing lands in the real ones and no two
# runs share them.
set -u

startup_timeout=${VORN_XVFB_STARTUP_TIMEOUT:-60}

work=$(mktemp -d "${TMPDIR:-/tmp}/vorn-xvfb.XXXXXX") || exit 1
xvfb_pid=
cleanup() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb writes the display number to fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!

deadline=$((SECONDS + startup_timeout))
until [ -s "$work/display" ]; do
    if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        echo "with-xvfb: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.1
done

export DISPLAY=":$(head -n 1 "$work/display")"
mkdir -p "$work/home"
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache" \
    XDG_STATE_HOME="$HOME/.local/state"
"$@"
