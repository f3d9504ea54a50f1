# Helpers for end-to-end tests: a private X server with a window manager,
# the real program, and real key presses.
set -euo pipefail

WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/runtime
# Each case gets its own home, so parallel window managers share no state.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_CACHE_HOME=$WORK/home/.cache
mkdir -p "$HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY SESSION_MANAGER DISPLAY
PIDS=()

cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Starts Xvfb on a free display, then openbox: without a window manager the
# focus is lost whenever a dialog closes. Parallel cases start from
# different numbers and step past displays that are taken.
start_x() {
    local n=$((100 + $$ % 800)) attempt i xvfb
    for attempt in $(seq 30); do
        n=$((n + 1))
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset 2>"$WORK/xvfb.log" &
        xvfb=$!
        for i in $(seq 200); do
            kill -0 "$xvfb" 2>/dev/null || break
            if xdpyinfo -display ":$n" >/dev/null 2>&1; then
                PIDS+=($xvfb)
                export DISPLAY=:$n
                break 2
            fi
            sleep 0.05
        done
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    done
    [ -n "${DISPLAY:-}" ] || fail "no X server could be started: $(cat "$WORK/xvfb.log")"
    openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
    PIDS+=($!)
    for i in $(seq 300); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    fail "the window manager did not start on $DISPLAY: $(cat "$WORK/openbox.log" "$WORK/xvfb.log")"
}

# Starts a program in the background; its pid is in APP_PID.
start_app() {
    "$@" >"$WORK/app.out" 2>"$WORK/app.err" &
    APP_PID=$!
    PIDS+=($APP_PID)
}

# Waits for a visible window whose title matches exactly; prints its id.
wait_window() {
    local title=$1 i id
    for i in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "^${title}\$" 2>/dev/null | head -n1 || true)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    fail "no window \"$title\" appeared"
}

wait_no_window() {
    local title=$1 i
    for i in $(seq 200); do
        xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    fail "window \"$title\" did not go away"
}

focus() {
    xdotool windowactivate --sync "$1" >/dev/null 2>&1 || xdotool windowfocus --sync "$1"
    sleep 0.2
}

# Waits for the program to end and checks its exit code. Not in a
# subshell: only the starting shell can collect the code.
expect_exit() {
    local expected=$1 i code=0
    for i in $(seq 200); do
        kill -0 "$APP_PID" 2>/dev/null || break
        sleep 0.05
    done
    kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
    wait "$APP_PID" || code=$?
    [ "$code" = "$expected" ] || fail "exit code $code, expected $expected"
}

wait_file() {
    local path=$1 i
    for i in $(seq 200); do
        [ -s "$path" ] && { sleep 0.2; return 0; }
        sleep 0.05
    done
    fail "$path was not written"
}

hex_of() {
    od -An -tx1 -v "$1" | tr -d ' \n'
}

# Runs a file command by its shortcut and confirms a path in its dialog.
through_dialog() {
    local window=$1 shortcut=$2 path=$3
    focus "$window"
    xdotool key "$shortcut"
    local dialog
    dialog=$(wait_dialog)
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$path"
    xdotool key Return
}

save_as() {
    through_dialog "$1" ctrl+s "$2"
}

open_file() {
    through_dialog "$1" ctrl+o "$2"
}

# The file dialog is the newest visible window that is not the main one.
wait_dialog() {
    local i id
    for i in $(seq 200); do
        id=$(xdotool search --onlyvisible --pid "$APP_PID" --name '.' 2>/dev/null | while read -r w; do
            [ "$(xdotool getwindowname "$w")" != "Form1" ] && echo "$w"
        done | tail -n1)
        if [ -n "$id" ]; then
            echo "$id"
            return 0
        fi
        sleep 0.05
    done
    fail "no dialog appeared"
}

# Starts the session manager of the tests; SESSION_ADDRESS is the value of
# SESSION_MANAGER that reaches it. Orders go to it through session_order,
# and each event it sees is a line in $WORK/session.events.
start_session_manager() {
    mkfifo "$WORK/session.orders"
    "$XSMP" <"$WORK/session.orders" >"$WORK/session.events" 2>"$WORK/session.err" &
    PIDS+=($!)
    exec 3>"$WORK/session.orders"
    local i
    for i in $(seq 200); do
        [ -s "$WORK/session.events" ] && break
        sleep 0.05
    done
    SESSION_ADDRESS=$(head -n1 "$WORK/session.events")
    [ -n "$SESSION_ADDRESS" ] || fail "the session manager did not start: $(cat "$WORK/session.err")"
}

session_order() {
    echo "$1" >&3
}

# Waits until the session manager has seen an event COUNT times in all.
wait_session_event() {
    local what=$1 count=$2 i
    for i in $(seq 200); do
        [ "$(grep -cx "$what" "$WORK/session.events")" -ge "$count" ] && return 0
        sleep 0.05
    done
    fail "the session manager saw \"$what\" $(grep -cx "$what" "$WORK/session.events") times, expected $count"
}
