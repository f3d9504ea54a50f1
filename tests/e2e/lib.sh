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
# different numbers and step past displays that are taken. With --no-wm
# only the X server starts, for a nested compositor that manages its own
# windows. With --wm-leaves-alt-space openbox leaves Alt+Space to the
# program instead of opening its own window menu, as desktops do whose
# window manager draws no frame for it.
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
    [ "${1:-}" = --no-wm ] && return 0
    if [ "${1:-}" = --wm-leaves-alt-space ]; then
        mkdir -p "$XDG_CONFIG_HOME/openbox"
        sed '/<keybind key="A-space">/,/<\/keybind>/d' /etc/xdg/openbox/rc.xml >"$XDG_CONFIG_HOME/openbox/rc.xml"
    fi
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

# Fails unless a saved file holds these bytes, in hex: with the bytes it
# holds, or with the message given (for a file that may be too big to show).
expect_saved() {
    local path=$1 hex=$2
    [ "$(hex_of "$path")" = "$hex" ] || fail "${3:-saved $(hex_of "$path")}"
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

# Waits until the program shows no dialog: only its main window and, while
# work runs, the progress window.
wait_dialog_gone() {
    local i
    for i in $(seq 200); do
        xdotool search --onlyvisible --pid "$APP_PID" --name '.' 2>/dev/null | while read -r w; do
            name=$(xdotool getwindowname "$w" 2>/dev/null) || continue
            [ "$name" != Form1 ] && [ "${name#Opening }" = "$name" ] && [ "${name#Saving }" = "$name" ] && echo "$w"
        done | grep -q . || return 0
        sleep 0.05
    done
    fail "the dialog did not go away"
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

# Starts weston in a window of the X server, whose pointer and keyboard
# xdotool drives; WESTON_WINDOW is that window and WESTON_SOCKET the name
# Wayland clients connect to. Weston's headless backend takes no input.
start_weston() {
    WESTON_SOCKET=memo-e2e
    weston --backend=x11-backend.so --use-pixman --socket="$WESTON_SOCKET" --no-config >"$WORK/weston.log" 2>&1 &
    PIDS+=($!)
    local i
    WESTON_WINDOW=
    for i in $(seq 200); do
        # Weston names its window only in _NET_WM_NAME, which xdotool's
        # name search does not read; the class it finds.
        WESTON_WINDOW=$(xdotool search --classname '^weston' 2>/dev/null | head -n1 || true)
        [ -n "$WESTON_WINDOW" ] && [ -S "$XDG_RUNTIME_DIR/$WESTON_SOCKET" ] && return 0
        sleep 0.05
    done
    fail "weston did not start: $(cat "$WORK/weston.log")"
}

# The program's Wayland traffic, as WAYLAND_DEBUG=client writes it to
# stderr: how many lines match an extended regular expression.
wayland_count() {
    grep -c -E "$1" "$WORK/app.err" || true
}

# Waits until more than COUNT lines of the Wayland traffic match. A program
# that has ended sends nothing more; what it said besides the traffic shows
# why.
wait_wayland() {
    local pattern=$1 count=$2 what=$3 i
    for i in $(seq 200); do
        if ! kill -0 "$APP_PID" 2>/dev/null; then
            [ "$(wayland_count "$pattern")" -gt "$count" ] && return 0
            fail "$what; the program ended: $(grep -v '^\[' "$WORK/app.err" | tail -n3)"
        fi
        [ "$(wayland_count "$pattern")" -gt "$count" ] && return 0
        sleep 0.05
    done
    fail "$what"
}

WL_POINTER_AT='wl_pointer@[0-9]+\.(enter|motion)\('

# Where the last pointer event the program got put the pointer on its
# surface, as "X Y" in whole pixels.
wayland_pointer() {
    grep -E "$WL_POINTER_AT" "$WORK/app.err" | tail -n1 |
        sed -E 's/.*, (-?[0-9]+)(\.[0-9]+)?, (-?[0-9]+)(\.[0-9]+)?\)$/\1 \3/'
}

# Puts the pointer on a point of the program's toplevel surface, given in
# surface coordinates. Weston places a new window where it likes, so the
# pointer goes to the middle of weston's output first, which a window at
# least half as large as the output covers wherever it lies, and the
# surface coordinates the program gets there say where the surface is.
wayland_pointer_to() {
    local x=$1 y=$2 moves at at_x at_y attempt WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$WESTON_WINDOW" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    local pointer_x=$((WIDTH / 2)) pointer_y=$((HEIGHT / 2))
    # The X server's pointer starts where weston's window then maps, and
    # weston does not always take it as entered: it leaves the window first,
    # and comes in as a mouse would.
    xdotool mousemove --window "$WESTON_WINDOW" $((WIDTH + 10)) $((HEIGHT + 10))
    for attempt in 1 2 3; do
        moves=$(wayland_count "$WL_POINTER_AT")
        xdotool mousemove --window "$WESTON_WINDOW" "$pointer_x" "$pointer_y"
        wait_wayland "$WL_POINTER_AT" "$moves" "the pointer at $pointer_x,$pointer_y in weston's output did not reach the program"
        at=$(wayland_pointer)
        [ "$at" = "$x $y" ] && return 0
        # An event from before the move can still come in; the next
        # attempt corrects what it got wrong.
        read -r at_x at_y <<<"$at"
        pointer_x=$((pointer_x - at_x + x))
        pointer_y=$((pointer_y - at_y + y))
    done
    fail "the pointer is at $at on the program's surface, expected $x $y"
}

# A private session bus with the accessibility bus on it, as a desktop
# session has them; programs started after this report to it.
start_accessibility_bus() {
    dbus-daemon --session --nofork --address="unix:path=$WORK/session-bus" --print-address=1 \
        >"$WORK/dbus.address" 2>"$WORK/dbus.log" &
    PIDS+=($!)
    local i
    for i in $(seq 200); do
        [ -s "$WORK/dbus.address" ] && break
        sleep 0.05
    done
    [ -s "$WORK/dbus.address" ] || fail "the session bus did not start: $(cat "$WORK/dbus.log")"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/session-bus"
    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$WORK/atspi.log" 2>&1 &
    PIDS+=($!)
    for i in $(seq 200); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    fail "the accessibility bus did not start: $(cat "$WORK/atspi.log")"
}
