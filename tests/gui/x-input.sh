# X helpers shared by the Linux and the Windows end-to-end tests and the
# screenshots. Sourced; the sourcing script has $work (a folder of its own)
# and fail.

# Types a text into the window that has the keyboard: runs of ASCII with
# "xdotool type", every other character one at a time by the given command
# (how depends on the program that reads it).
type_runs() {  # text, milliseconds between keys, command for one other character
    local LC_ALL=C.UTF-8
    local text=$1 delay=$2 run= c i
    for ((i = 0; i < ${#text}; i++)); do
        c=${text:i:1}
        if [[ $c == [[:print:]] && $(printf '%d' "'$c") -lt 128 ]]; then
            run+=$c
            continue
        fi
        [ -z "$run" ] || xdotool type --delay "$delay" -- "$run"
        run=
        "$3" "$c" "$delay"
    done
    [ -z "$run" ] || xdotool type --delay "$delay" -- "$run"
}

# Takes a picture of a window once it has settled: two pictures in a row the
# same (the last redraw done).
shoot() {  # window id, file
    local try
    import -frame -window "$1" "$work/shot-a.png"
    for try in $(seq 50); do
        import -frame -window "$1" "$work/shot-b.png"
        if cmp -s <(convert "$work/shot-a.png" rgba:-) <(convert "$work/shot-b.png" rgba:-); then
            mv "$work/shot-b.png" "$2"
            return 0
        fi
        mv "$work/shot-b.png" "$work/shot-a.png"
        sleep 0.1
    done
    fail "window $1 never settled for its picture"
}
