# End-to-end cases; each starts its own X server.

case_start_type_save_close() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    xdotool type --delay 5 "typed"
    # Nobody owns the clipboard on a fresh X server; pasting must not crash.
    xdotool key ctrl+v shift+Insert
    save_as "$window" "$WORK/typed.txt"
    wait_file "$WORK/typed.txt"
    kill -0 "$APP_PID" 2>/dev/null || fail "pasting an empty clipboard ended the program"
    # A UTF-8 machine's ANSI code page writes a preamble.
    expect_saved "$WORK/typed.txt" "efbbbf4d656d6f310d0a7479706564"
    focus "$window"
    xdotool key alt+F4
    expect_exit 0
}

# Under the Russian layout the keys give Cyrillic letters; Ctrl with the S
# key still saves and inserts nothing, and Ctrl+D is not taken as a delete.
case_russian_layout_shortcuts() {
    start_x
    setxkbmap -layout ru
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    # Ctrl with the D key (keycode 40) wraps; under the edit control's own
    # bindings it would delete the character after the caret.
    xdotool key Up
    xdotool key ctrl+40
    xdotool key ctrl+39
    local dialog
    dialog=$(wait_dialog)
    setxkbmap -layout us
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$WORK/ru.txt"
    xdotool key Return
    wait_file "$WORK/ru.txt"
    expect_saved "$WORK/ru.txt" "efbbbf4d656d6f310d0a"
}

# A start-up error: its box, no main window, exit code 1.
expect_startup_error() {
    start_x
    start_app "$1"
    local box
    box=$(wait_window "Application Error")
    xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1 && fail "the main window was shown"
    focus "$box"
    xdotool key Return
    expect_exit 1
}

case_startup_error() {
    expect_startup_error "$MEMO_NOFORM"
}

case_no_display() {
    local code=0
    DISPLAY=:65000 "$MEMO" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = 1 ] || fail "exit code $code without a display"
    grep -q '^Exception EOSError in module memo at [0-9A-F]\{16\}\.$' "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
}

# Starts the editor and types text that is never saved; the window is in
# WINDOW. Not run in a subshell: the X server and the program must stay ours.
start_with_unsaved_text() {
    start_x
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    focus "$WINDOW"
    xdotool type --delay 5 "unsaved"
}

case_window_manager_close() {
    start_with_unsaved_text
    # The title bar's close: the window manager asks the window to close.
    wmctrl -i -c "$WINDOW"
    expect_exit 0
}

case_open_cyrillic_save_elsewhere() {
    start_x
    printf '\377\376' >"$WORK/utf16.txt"
    printf 'Привет,\r\nмир' | iconv -t UTF-16LE >>"$WORK/utf16.txt"
    printf 'Ёлка\nёж' >"$WORK/plain.txt"
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    open_file "$window" "$WORK/utf16.txt"
    # Keys pressed while an open runs come after it: the save saves its text.
    save_as "$window" "$WORK/utf16-copy.txt"
    wait_file "$WORK/utf16-copy.txt"
    cmp "$WORK/utf16.txt" "$WORK/utf16-copy.txt" || fail "UTF-16 bytes changed: $(hex_of "$WORK/utf16-copy.txt")"
    # Without a preamble the UTF-8 machine's ANSI code page reads it; the save
    # writes its preamble and CR LF.
    open_file "$window" "$WORK/plain.txt"
    save_as "$window" "$WORK/plain-copy.txt"
    wait_file "$WORK/plain-copy.txt"
    expect_saved "$WORK/plain-copy.txt" "efbbbf$(printf 'Ёлка\r\nёж' | od -An -tx1 -v | tr -d ' \n')"
}

# The error box comes up and is closed; the editor then still takes typing
# and saves it.
error_box_then_editing() {
    local window=$1 box
    box=$(wait_window memo)
    focus "$box"
    xdotool key Return
    wait_no_window memo
    focus "$window"
    xdotool type --delay 5 "after"
    save_as "$window" "$WORK/after.txt"
    wait_file "$WORK/after.txt"
    expect_saved "$WORK/after.txt" "efbbbf4d656d6f310d0a6166746572"
}

case_open_missing_file() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    open_file "$window" "$WORK/missing"
    error_box_then_editing "$window"
}

# Prints "dominant=#rrggbb white=0|1" for an area of a window.
look() {
    "$XPIXEL" "$@"
}

# Waits until an area of a window looks as expected: a window just shown
# may not be drawn yet.
expect_look() {
    local expected=$1
    shift
    local seen i
    for i in $(seq 100); do
        seen=$(look "$@")
        [ "$seen" = "$expected" ] && return 0
        sleep 0.1
    done
    fail "area $* looks \"$seen\", expected \"$expected\""
}

case_dark_look() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    xdotool type --delay 5 "WWWWWWWWWWWWWWWW"
    # The editor: black with white text.
    expect_look "dominant=#000000 white=1" "$window" 10 70 300 100
    # The caption bar of the style, with the caption in white.
    expect_look "dominant=#151515 white=1" "$window" 4 4 200 26
    # The error box, as it opens for a file that is missing, under the
    # style's caption bar with its caption in white.
    open_file "$window" "$WORK/missing"
    local box
    box=$(wait_window memo)
    expect_look "dominant=#151515 white=1" "$box" 4 4 120 26
    expect_look "dominant=#000000 white=1" "$box" 0 30 300 60
    focus "$box"
    xdotool key Return
    wait_no_window memo
    # The file dialog.
    focus "$window"
    xdotool key ctrl+o
    local dialog
    dialog=$(wait_dialog)
    local seen i
    for i in $(seq 100); do
        seen=$(look "$dialog" 0 40 400 300)
        [ "${seen%% *}" = "dominant=#000000" ] && break
        sleep 0.1
    done
    [ "${seen%% *}" = "dominant=#000000" ] || fail "file dialog looks \"$seen\""
    expect_look "dominant=#151515 white=1" "$dialog" 4 4 120 26
}

case_style_cannot_load() {
    expect_startup_error "$MEMO_BADSTYLE"
}

case_style_not_found() {
    start_x
    start_app "$MEMO_OTHERSTYLE"
    local box
    box=$(wait_window Error)
    # Standard look: a light dialog.
    local seen
    seen=$(look "$box" 0 0 200 40)
    [ "${seen%% *}" != "dominant=#000000" ] || fail "the not-found box is drawn dark"
    focus "$box"
    xdotool key Return
    # Start-up goes on in the standard look: a white editor.
    local window
    window=$(wait_window Form1)
    focus "$window"
    seen=$(look "$window" 10 60 300 100)
    [ "${seen%% *}" = "dominant=#ffffff" ] || fail "the editor looks \"$seen\" in the standard look"
    xdotool key alt+F4
    expect_exit 0
}

# A launcher asks for a maximized or minimized start through STARTUP_SHOW.
case_startup_show() {
    start_x
    STARTUP_SHOW=maximized start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    local i
    for i in $(seq 200); do
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 1024 ] && break
        sleep 0.05
    done
    [ "$WIDTH" = 1280 ] && [ "$HEIGHT" = 1024 ] || fail "maximized start gave ${WIDTH}x${HEIGHT}"
    focus "$window"
    xdotool key alt+F4
    expect_exit 0

    STARTUP_SHOW=minimized start_app "$MEMO"
    local state=""
    for i in $(seq 100); do
        window=$(xdotool search --name '^Form1$' 2>/dev/null | head -n1 || true)
        [ -n "$window" ] && state=$(xprop -id "$window" WM_STATE 2>/dev/null | grep -o 'Iconic' || true)
        [ -n "$state" ] && break
        sleep 0.05
    done
    [ "$state" = Iconic ] || fail "minimized start is not iconic"
}

# The session ending (SIGTERM at log-off or shutdown) ends the program the
# way closing its window does.
case_session_end() {
    start_with_unsaved_text
    kill -TERM "$APP_PID"
    expect_exit 0
}

# A session manager's checkpoint saves the session and goes on: the editor
# keeps running with its text. Ending the session then ends it with exit
# code 0.
case_session_checkpoint() {
    start_x
    start_session_manager
    SESSION_MANAGER=$SESSION_ADDRESS start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    # The manager saves a new client once by itself, then the whole session.
    wait_session_event saved 1
    session_order checkpoint
    wait_session_event saved 2
    kill -0 "$APP_PID" 2>/dev/null || fail "a checkpoint ended the program"
    focus "$window"
    xdotool type --delay 5 "kept"
    save_as "$window" "$WORK/kept.txt"
    wait_file "$WORK/kept.txt"
    expect_saved "$WORK/kept.txt" "efbbbf4d656d6f310d0a6b657074"
    session_order shutdown
    wait_session_event closed 1
    expect_exit 0
}

# Memory running out in a command is an ordinary error: the error box, and
# the editor goes on with its text.
case_out_of_memory() {
    start_x
    # 300 MB of text takes 600 MiB in memory, more than the program is let have.
    head -c 300000000 /dev/zero | tr '\0' x >"$WORK/big.txt"
    start_app "$MEMO"
    local window size
    window=$(wait_window Form1)
    size=$(awk '/^VmSize:/ { print $2 }' "/proc/$APP_PID/status")
    prlimit --pid "$APP_PID" --as=$(((size + 256 * 1024) * 1024))
    open_file "$window" "$WORK/big.txt"
    error_box_then_editing "$window"
}

# A save past the file-size limit fails like any write error: the error box
# shows, the editor keeps running, and the old file stays as it was.
case_save_past_size_limit() {
    start_x
    head -c 300000 /dev/zero | tr '\0' 'x' >"$WORK/big.txt"
    printf 'old' >"$WORK/old.txt"
    # Files of 100 KiB at most, as `ulimit -f` sets it for a login session.
    start_app bash -c 'ulimit -f 100 && exec "$0"' "$MEMO"
    local window
    window=$(wait_window Form1)
    open_file "$window" "$WORK/big.txt"
    save_as "$window" "$WORK/old.txt"
    local box
    box=$(wait_window memo)
    focus "$box"
    xdotool key Return
    wait_no_window memo
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
    [ "$(cat "$WORK/old.txt")" = old ] || fail "old.txt holds $(head -c 20 "$WORK/old.txt")"
    ! ls -A "$WORK" | grep -v '^old\.txt$' | grep -q 'old\.txt' || fail "left beside: $(ls -A "$WORK")"
    focus "$window"
    xdotool key alt+F4
    expect_exit 0
}

# The text rows of the editor as drawn, the last ones last: "TOP BOTTOM
# LEFT-RIGHT ..." with a box per word, in window coordinates.
editor_rows() {
    "$XPIXEL" --words "$1" 2 60 620 300
}

# The middle of word N (from 1) of a row of editor_rows.
word_x() {
    local row=$1 n=$2 box
    box=$(echo "$row" | cut -d' ' -f$((n + 2)))
    echo $(((${box%-*} + ${box#*-}) / 2))
}

word_left() {
    local box
    box=$(echo "$1" | cut -d' ' -f$(($2 + 2)))
    echo "${box%-*}"
}

word_right() {
    local box
    box=$(echo "$1" | cut -d' ' -f$(($2 + 2)))
    echo "${box#*-}"
}

row_y() {
    local top bottom
    read -r top bottom _ <<<"$1"
    echo $(((top + bottom) / 2))
}

# The editor's two rows as drawn now: FIRST and SECOND.
read_rows() {
    local rows
    rows=$(editor_rows "$WINDOW")
    FIRST=$(echo "$rows" | tail -n2 | head -n1)
    SECOND=$(echo "$rows" | tail -n1)
}

# Reads the rows until the first shows FIRST_WORDS words and the second
# SECOND_WORDS: the editor has drawn what the test did.
wait_rows() {
    local first=$1 second=$2 i
    for i in $(seq 200); do
        read_rows
        [ "$(echo "$FIRST" | wc -w)" = $((first + 2)) ] && [ "$(echo "$SECOND" | wc -w)" = $((second + 2)) ] && return 0
        sleep 0.05
    done
    fail "the rows show \"$FIRST\" and \"$SECOND\", expected $first and $second words"
}

# Waits until a command prints EXPECTED; says what it printed last if not.
wait_output() {
    local expected=$1 i got=""
    shift
    for i in $(seq 200); do
        got=$("$@" 2>/dev/null || true)
        [ "$got" = "$expected" ] && return 0
        sleep 0.05
    done
    echo "$got"
    return 1
}

# Waits until the editor's text ends with TEXT, as Select All offers it
# in the primary selection; the caret then goes back to the end.
wait_text_ends_with() {
    local text=$1 i got=""
    xdotool key ctrl+a
    for i in $(seq 200); do
        got=$(xclip -o -selection primary 2>/dev/null || true)
        [ "${got%"$text"}" != "$got" ] && break
        sleep 0.05
    done
    [ "${got%"$text"}" != "$got" ] || fail "the text ends \"${got: -40}\", not with \"$text\""
    xdotool key ctrl+End
}

# Starts the program and types TEXT on its second line; sets WINDOW, FIRST
# and SECOND.
start_typing() {
    start_x
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    focus "$WINDOW"
    xdotool type --delay 20 "$1"
    wait_rows 1 "$(echo "$1" | wc -w)"
}

# A double click on word N of a row, and the double-click interval (400 ms)
# after it, so that the next press is a click of its own.
double_click_word() {
    xdotool mousemove --window "$WINDOW" "$(word_x "$1" "$2")" "$(row_y "$1")" click --repeat 2 --delay 80 1
    sleep 0.5
}

# Typing in two scripts, a mouse selection that the primary selection takes
# and a middle click pastes, and copy and paste through the clipboard, to
# and from another program.
case_editing_with_mouse_and_clipboards() {
    start_typing "alpha beta gamma"
    [ "$(echo "$SECOND" | wc -w)" = 5 ] || fail "the typed row shows as \"$SECOND\""

    # Drag across "beta gamma": the primary selection holds it.
    local x y
    y=$(row_y "$SECOND")
    xdotool mousemove --window "$WINDOW" "$(word_left "$SECOND" 2)" "$y" mousedown 1
    for x in $(seq "$(word_left "$SECOND" 2)" 8 "$(($(word_right "$SECOND" 3) + 2))"); do
        xdotool mousemove --window "$WINDOW" "$x" "$y"
    done
    xdotool mousemove --window "$WINDOW" "$(($(word_right "$SECOND" 3) + 2))" "$y" mouseup 1
    local got
    got=$(wait_output "beta gamma" xclip -o -selection primary) || fail "primary selection \"$got\""

    # A middle click after "Memo1" pastes it there.
    xdotool mousemove --window "$WINDOW" "$(($(word_right "$FIRST" 1) + 40))" "$(row_y "$FIRST")" click 2
    wait_rows 2 3

    # A double click takes a word; Ctrl+C puts it on the clipboard, Ctrl+V
    # at the end brings it back.
    double_click_word "$SECOND" 1
    xdotool key ctrl+c
    got=$(wait_output alpha xclip -o -selection clipboard) || fail "clipboard \"$got\""
    xdotool key ctrl+End ctrl+v
    wait_text_ends_with alpha
    # Another program's text pastes too, and typing goes on in Cyrillic.
    printf ' from outside' | xclip -selection clipboard
    got=$(wait_output ' from outside' xclip -o -selection clipboard) || fail "xclip holds \"$got\""
    xdotool key ctrl+v
    # "Привет" on the Russian layout: the G, H, B, D, T and N keys.
    setxkbmap -layout ru
    xdotool key --delay 30 space shift+42 43 56 40 28 57
    setxkbmap -layout us
    save_as "$WINDOW" "$WORK/edited.txt"
    wait_file "$WORK/edited.txt"
    local expected
    expected=$(printf 'Memo1beta gamma\r\nalpha beta gammaalpha from outside Привет' | od -An -tx1 -v | tr -d ' \n')
    expect_saved "$WORK/edited.txt" "efbbbf$expected"
}

# Dragging selected text moves it; with Ctrl held it is copied.
case_drag_and_drop() {
    start_typing "alpha beta"
    # Takes the first word of the second row to the end of the first: press,
    # move in small steps, release.
    drag_first_word_up() {
        local fromX fromY toX toY step
        fromX=$(word_x "$SECOND" 1)
        fromY=$(row_y "$SECOND")
        toX=$(($(word_right "$FIRST" 1) + 2))
        toY=$(row_y "$FIRST")
        xdotool mousemove --window "$WINDOW" "$fromX" "$fromY" mousedown 1
        for step in $(seq 1 12); do
            xdotool mousemove --window "$WINDOW" $((fromX + (toX - fromX) * step / 12)) $((fromY + (toY - fromY) * step / 12))
            sleep 0.05
        done
        sleep 0.2
        xdotool mouseup 1
    }
    # "alpha" goes after "Memo1".
    double_click_word "$SECOND" 1
    drag_first_word_up
    wait_rows 1 1
    # "beta" is copied to the end of the first line.
    double_click_word "$SECOND" 1
    xdotool keydown ctrl
    drag_first_word_up
    xdotool keyup ctrl
    save_as "$WINDOW" "$WORK/dragged.txt"
    wait_file "$WORK/dragged.txt"
    local expected
    expected=$(printf 'Memo1alphabeta\r\n beta' | od -An -tx1 -v | tr -d ' \n')
    expect_saved "$WORK/dragged.txt" "efbbbf$expected"
}

# What leaves the editor has LF line breaks: the primary selection after
# Select All, and the clipboard after a copy of the two lines, as another
# program reads them.
case_clipboards_carry_line_feeds() {
    # Text kept one byte a unit (béta) and in UTF-16 (жук) leaves as UTF-8.
    # Each comes in by a paste of its own, as typing characters the keyboard
    # lacks can lose one.
    start_typing "alpha "
    local piece
    local got
    for piece in 'béta ' 'жук'; do
        printf '%s' "$piece" | xclip -selection clipboard
        got=$(wait_output "$piece" xclip -o -selection clipboard) || fail "xclip holds \"$got\""
        xdotool key ctrl+v
        wait_text_ends_with "$piece"
    done
    # Select All offers the primary selection; once it holds the whole text,
    # both pastes are in.
    local expected
    expected=$(printf 'Memo1\nalpha béta жук')
    xdotool key ctrl+a
    got=$(wait_output "$expected" xclip -o -selection primary) || fail "primary selection \"$got\""
    [ "$(xclip -o -selection primary | od -An -tx1 | tr -d ' \n')" = "$(printf '%s' "$expected" | od -An -tx1 | tr -d ' \n')" ] \
        || fail "primary selection bytes $(xclip -o -selection primary | od -An -tx1)"
    xdotool key ctrl+c
    got=$(wait_output "$expected" xclip -o -selection clipboard) || fail "clipboard \"$got\""
}

# The window's maximized state as the window manager holds it: "maximized"
# when it is maximized both ways, "normal" when neither, else the state seen.
wm_maximized() {
    local state
    state=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null || true)
    case "$state" in
    *_NET_WM_STATE_MAXIMIZED_VERT*_NET_WM_STATE_MAXIMIZED_HORZ* | *_NET_WM_STATE_MAXIMIZED_HORZ*_NET_WM_STATE_MAXIMIZED_VERT*)
        echo maximized ;;
    *_NET_WM_STATE_MAXIMIZED_*) echo "$state" ;;
    *) echo normal ;;
    esac
}

wait_wm_maximized() {
    local window=$1 expected=$2 i seen
    for i in $(seq 200); do
        seen=$(wm_maximized "$window")
        [ "$seen" = "$expected" ] && return 0
        sleep 0.05
    done
    fail "the window is \"$seen\", expected \"$expected\""
}

# A double click on the caption bar of the style maximizes the window under
# the window manager; another one restores it.
case_caption_double_click() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    wait_wm_maximized "$window" normal
    # The caption text, right of the icon, above the menu bar.
    xdotool mousemove --window "$window" 100 12 click --repeat 2 --delay 80 1
    wait_wm_maximized "$window" maximized
    # Past the double-click time, so the next two clicks make a pair of their own.
    sleep 0.5
    xdotool mousemove --window "$window" 100 12 click --repeat 2 --delay 80 1
    wait_wm_maximized "$window" normal
}

# Under Wayland a click into the text asks the compositor for the on-screen
# keyboard, as QPlainTextEdit does: weston offers text-input-unstable-v1,
# and Qt asks with zwp_text_input_v1.show_input_panel. The window has the
# focus from the start, so by Qt's rule for its text widgets the first
# click counts.
case_input_panel_on_click_wayland() {
    start_x --no-wm
    start_weston
    start_app env QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$WESTON_SOCKET" \
        QT_WAYLAND_TEXT_INPUT_PROTOCOL=zwp_text_input_v1 WAYLAND_DEBUG=client "$MEMO"
    # The text input enters the window once it has the keyboard focus.
    wait_wayland 'zwp_text_input_v1@[0-9]+\.enter\(' 0 "the compositor never entered the program's text input"

    # The middle of the window lies in the text, below the caption and the menu.
    local left top width height
    read -r left top width height <<<"$(grep -E ' -> xdg_surface@[0-9]+\.set_window_geometry\(' "$WORK/app.err" | tail -n1 |
        sed -E 's/.*\((-?[0-9]+), (-?[0-9]+), ([0-9]+), ([0-9]+)\)$/\1 \2 \3 \4/')"
    [ -n "$height" ] || fail "the window set no geometry"
    wayland_pointer_to $((left + width / 2)) $((top + height / 2))

    # Neither the start nor the pointer's way there asks for the panel.
    local show=' -> zwp_text_input_v1@[0-9]+\.show_input_panel\(\)'
    [ "$(wayland_count "$show")" = 0 ] || fail "the input panel was asked for before any click"
    # Button 272 is the left one; state 0 is its release.
    local release='wl_pointer@[0-9]+\.button\([0-9]+, [0-9]+, 272, 0\)' releases
    releases=$(wayland_count "$release")
    xdotool click 1
    wait_wayland "$release" "$releases" "the click did not reach the program"
    wait_wayland "$show" 0 "a click into the text asked for no input panel (no zwp_text_input_v1.show_input_panel)"
}

# A long open is given up with Esc in its progress window: the editor
# keeps its text. (Saves given up are checked in the widget tests, where Esc
# can come in time however fast the disk is.)
case_abandon_open() {
    start_x
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    focus "$WINDOW"
    xdotool type --delay 5 "kept"
    # 100 million short lines take seconds to open, however fast the machine
    # decodes: each is a line to index and a character for the decoder.
    head -c 300000000 < <(yes "$(printf '\303\251')") >"$WORK/big.txt"
    open_file "$WINDOW" "$WORK/big.txt"
    local progress
    progress=$(wait_window "Opening big.txt")
    # The press gives the open up and closes the window, so the release may
    # find no window to go to.
    xdotool keydown --window "$progress" Escape
    xdotool keyup --window "$progress" Escape 2>/dev/null || true
    wait_no_window "Opening big.txt"
    save_as "$WINDOW" "$WORK/kept.txt"
    wait_file "$WORK/kept.txt"
    expect_saved "$WORK/kept.txt" "efbbbf4d656d6f310d0a6b657074" \
        "after the open was given up the text is $(head -c 40 "$WORK/kept.txt")..."
}

# Another program asks for a selection larger than the memory left: it gets
# nothing, and the editor carries on with its text and saves it.
case_selection_short_of_memory() {
    start_x
    # 300 MB of 80-character lines, kept one byte a unit; as UTF-8 for
    # another program it takes as much again.
    head -c 300000000 < <(yes "$(printf "%079d" 7)") >"$WORK/big.txt"
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    open_file "$WINDOW" "$WORK/big.txt"
    # Typed once the dialog has gone, while the open runs or after it,
    # Ctrl+A comes after the open: the whole text is the primary selection,
    # which the editor then offers. Typed sooner, the dialog may take it.
    wait_dialog_gone
    xdotool key ctrl+a
    local i
    for i in $(seq 600); do
        xclip -o -selection primary -t TARGETS 2>/dev/null | grep -q UTF8_STRING && break
        sleep 0.05
    done
    xclip -o -selection primary -t TARGETS 2>/dev/null | grep -q UTF8_STRING || fail "the editor offers no selection"
    local size
    size=$(awk '/^VmSize:/ { print $2 }' "/proc/$APP_PID/status")
    prlimit --pid "$APP_PID" --as=$(((size + 100 * 1024) * 1024))
    # xclip waits for an answer; the editor's refusal ends it.
    local got
    got=$( (timeout 60 xclip -o -selection primary 2>/dev/null || true) | wc -c)
    [ "$got" -lt 1000 ] || fail "another program got $got bytes of a selection there was no memory for"
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended: $(tail -n3 "$WORK/app.err")"
    save_as "$WINDOW" "$WORK/saved.txt"
    wait_no_window "Saving saved.txt"
    wait_file "$WORK/saved.txt"
    [ "$(stat -c %s "$WORK/saved.txt")" = $((3 + 300000000 / 80 * 81)) ] || fail "saved $(stat -c %s "$WORK/saved.txt") bytes"
    [ "$(head -c 13 "$WORK/saved.txt" | od -An -tx1 | tr -d ' \n')" = "efbbbf30303030303030303030" ] || fail "saved $(head -c 13 "$WORK/saved.txt" | od -An -tx1)"
}

# A screen reader reads a line with an emoji whole: the accessibility bus
# counts characters, and so does the editor.
case_screen_reader_reads_emoji_line() {
    start_x
    start_accessibility_bus
    printf 'Smile \360\237\230\200 for me\nnext' >"$WORK/smile.txt"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    open_file "$WINDOW" "$WORK/smile.txt"
    focus "$WINDOW"
    xdotool key ctrl+End
    local read expected
    expected=$(printf 'Smile \360\237\230\200 for me\nnext')
    read=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_read.py" "$APP_PID" "$expected" 3 19) \
        || fail "the accessibility bus did not read the text: $read"
    # 19 characters; the caret at the end; the first line from 0 to 15,
    # its line break included.
    [ "$read" = "19|19|0|15|Smile $(printf '\360\237\230\200') for me\\n" ] || fail "a screen reader reads \"$read\""
}

# A window's frame as the window manager holds it: "LEFT, RIGHT, TOP, BOTTOM".
frame_extents() {
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p'
}

# The position of a window's top left corner on the screen: "X Y".
window_position() {
    xdotool getwindowgeometry "$1" | sed -n 's/ *Position: \([0-9-]*\),\([0-9-]*\).*/\1 \2/p'
}

# A window in the style's frame: the caption bar at its top, no frame of the
# window manager's, and owned, so that no task bar lists it.
expect_style_frame() {
    local window=$1 what=$2
    expect_look "dominant=#151515 white=1" "$window" 4 4 120 26
    [ "$(frame_extents "$window")" = "0, 0, 0, 0" ] || fail "$what has the window manager's frame: $(frame_extents "$window")"
    xprop -id "$window" WM_TRANSIENT_FOR | grep -q 'window id' || fail "$what has no owner"
}

# A drag of the window's caption moves it by the pointer's travel: the
# point pressed stays under the pointer.
expect_moved_by_caption() {
    local window=$1 what=$2 before after i x y
    before=$(window_position "$window")
    read -r x y <<<"$before"
    # From a point of the caption, 200 pixels right and 120 down, in steps.
    xdotool mousemove $((x + 80)) $((y + 16)) mousedown 1
    for i in $(seq 1 20); do
        xdotool mousemove $((x + 80 + 10 * i)) $((y + 16 + 6 * i))
    done
    xdotool mouseup 1
    for i in $(seq 200); do
        after=$(window_position "$window")
        [ "$after" = "$((x + 200)) $((y + 120))" ] && return 0
        sleep 0.05
    done
    fail "a drag of its caption by 200,120 moved $what from $before to $after"
}

# Only the main window is listed without an owner: a task bar shows it alone.
expect_only_main_window_listed() {
    local id
    for id in $(xprop -root _NET_CLIENT_LIST | sed 's/.*# //; s/,//g'); do
        xprop -id "$id" WM_TRANSIENT_FOR | grep -q 'window id' && continue
        [ "$(xdotool getwindowname "$id")" = Form1 ] || fail "\"$(xdotool getwindowname "$id")\" is listed without an owner"
    done
}

# The open dialog and the error box wear the style's frame under a window
# manager, move by their caption and close on their own close button.
case_dialog_frames() {
    start_x
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    local dialog box round
    for round in close move; do
        focus "$WINDOW"
        xdotool key ctrl+o
        dialog=$(wait_dialog)
        expect_style_frame "$dialog" "the open dialog"
        expect_only_main_window_listed
        if [ $round = close ]; then
            close_by_caption_button "$dialog"
        else
            expect_moved_by_caption "$dialog" "the open dialog"
            focus "$dialog"
            xdotool key Escape
            wait_no_window Open
        fi
    done
    for round in close move; do
        open_file "$WINDOW" "$WORK/missing"
        box=$(wait_window memo)
        expect_style_frame "$box" "the error box"
        expect_only_main_window_listed
        if [ $round = close ]; then
            close_by_caption_button "$box"
        else
            expect_moved_by_caption "$box" "the error box"
            focus "$box"
            xdotool key Return
            wait_no_window memo
        fi
    done
    kill -0 "$APP_PID" 2>/dev/null || fail "the program ended"
}

# Clicks the close button at the right end of a window's caption bar.
close_by_caption_button() {
    local window=$1 WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
    xdotool mousemove --window "$window" $((WIDTH - 4 - 23)) 16 click 1
    local i
    for i in $(seq 200); do
        xdotool getwindowname "$window" >/dev/null 2>&1 || return 0
        xwininfo -id "$window" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.05
    done
    fail "the close button did not close the window"
}

# A screen reader cuts a range longer than it is handed at once (65,536
# units) through the accessibility bus: what leaves the text is what the
# clipboard holds, as another program reads it. Each line holds an emoji
# and ends in CR LF, so that characters and units differ.
case_screen_reader_cuts_long_range() {
    start_x
    start_accessibility_bus
    local i
    for i in $(seq 4000); do
        printf 'Line %05d \360\237\230\200 of text\r\n' "$i"
    done >"$WORK/long.txt"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    open_file "$WINDOW" "$WORK/long.txt"
    local cut asked held deleted rest
    cut=$(/usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_cut.py" "$APP_PID" "$WORK/long.txt" 5 80005) \
        || fail "the accessibility bus did not cut: $cut"
    IFS='|' read -r asked held deleted rest <<<"$cut"
    [ "$held" -gt 0 ] && [ "$deleted" = "$held" ] && [ "$rest" = kept ] \
        || fail "a cut of $asked characters deleted $deleted, the clipboard holds $held, the text left: \"$rest\""
}

# Waits until the events a screen reader hears (atspi_events.py writing to
# $WORK/events) hold a line matching an extended regular expression after
# their first SKIP lines.
wait_heard() {
    local pattern=$1 skip=$2 what=$3 i
    for i in $(seq 200); do
        tail -n +$((skip + 1)) "$WORK/events" | grep -q -E "$pattern" && return 0
        sleep 0.05
    done
    fail "$what; heard: $(tail -n +$((skip + 1)) "$WORK/events" | tr '\n' ';')"
}

# When an error box closes and the focus is back in the text, a screen
# reader hears the text take the focus, and reads the line at the caret
# there. Nothing from the text comes before that: a caret move heard first
# makes Orca take the text as its focus silently, and the focus that
# follows then says nothing.
case_screen_reader_hears_focus_back() {
    start_x
    start_accessibility_bus
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_events.py" >"$WORK/events" 2>&1 &
    PIDS+=($!)
    wait_heard '^listening$' 0 "the listener did not start"
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    focus "$WINDOW"
    xdotool key ctrl+Home
    open_file "$WINDOW" "$WORK/missing"
    local box heard_before
    box=$(wait_window memo)
    focus "$box"
    # The box's button has the focus, and all that came before is heard.
    wait_heard '^focus: push-button ' 0 "the error box's button did not take the focus"
    heard_before=$(wc -l <"$WORK/events")
    xdotool key Return
    wait_no_window memo
    wait_heard '^focus: text ' "$heard_before" "the text did not take the focus back"
    local heard
    heard=$(tail -n +$((heard_before + 1)) "$WORK/events" | grep -E '^[^ ]+ text ' | head -n2 | tr '\n' ';')
    [ "$heard" = 'object:state-changed:focused text 1;focus: text 0|0|Memo1\n;' ] \
        || fail "a screen reader hears from the text \"$heard\""
}

# Typing goes on while an open runs: "ab cd" typed while its progress window
# shows arrives in the text once the open is done, and the space does not
# give the open up. The progress window leaves the focus where it was;
# given the focus (as a click or Alt+Tab gives it), what is typed into it
# arrives in the text too.
case_typing_while_progress_shows() {
    start_x
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    # As in case_abandon_open: seconds to open, however fast the machine.
    head -c 300000000 < <(yes "$(printf '\303\251')") >"$WORK/big.txt"
    open_file "$WINDOW" "$WORK/big.txt"
    local progress i
    progress=$(wait_window "Opening big.txt")
    xdotool type --delay 20 "ab"
    [ "$(xdotool getactivewindow)" = "$WINDOW" ] || fail "the progress window took the focus"
    xdotool windowactivate --sync "$progress" >/dev/null 2>&1 \
        || fail "the open ended before the typing; make big.txt larger"
    xdotool type --delay 20 " cd"
    # The open goes on for seconds, longer than wait_no_window waits.
    for i in $(seq 1200); do
        xdotool search --onlyvisible --name '^Opening big\.txt$' >/dev/null 2>&1 || break
        sleep 0.05
    done
    wait_no_window "Opening big.txt"
    # The typing went in at the start of the opened text, and the caret
    # after it.
    focus "$WINDOW"
    xdotool key Home shift+End
    local line
    line=$(wait_output "ab cd$(printf '\303\251')" xclip -o -selection primary) \
        || fail "the first line is \"$line\", not the typing before the opened text"
}

# The first drag of a window just shown moves it by the pointer's travel,
# as later ones do: a dialog is taken by its caption as soon as it maps,
# before the window manager has said where it put it. Several rounds, as
# that news comes in before the press only some of the time; at twice the
# scale too, where the screen's pixels are not the program's.
first_drags() {
    local scale=$1 dialog box round
    QT_SCALE_FACTOR=$scale start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    for round in 1 2 3; do
        focus "$WINDOW"
        xdotool key ctrl+o
        dialog=$(wait_dialog)
        expect_moved_by_caption "$dialog" "the open dialog in round $round at scale $scale"
        focus "$dialog"
        xdotool key Escape
        wait_no_window Open
        open_file "$WINDOW" "$WORK/missing"
        box=$(wait_window memo)
        expect_moved_by_caption "$box" "the error box in round $round at scale $scale"
        focus "$box"
        xdotool key Return
        wait_no_window memo
    done
    focus "$WINDOW"
    xdotool key alt+F4
    expect_exit 0
}

case_first_drag_follows_pointer() {
    start_x
    first_drags 1
    first_drags 2
}

# The program's visible windows other than those given, one id a line.
other_windows() {
    local w
    for w in $(xdotool search --onlyvisible --pid "$APP_PID" 2>/dev/null || true); do
        case " $* " in *" $w "*) ;; *) echo "$w" ;; esac
    done
}

# Alt+Space pressed in the error box, whose OK button has the focus, opens
# its window menu and leaves the box open; Esc closes the menu, and the box
# still takes its Return.
case_window_menu_key_in_dialog() {
    start_x --wm-leaves-alt-space
    start_app "$MEMO"
    WINDOW=$(wait_window Form1)
    open_file "$WINDOW" "$WORK/missing"
    local box menu i
    box=$(wait_window memo)
    focus "$box"
    xdotool key alt+space
    for i in $(seq 200); do
        menu=$(other_windows "$WINDOW" "$box" | head -n1)
        [ -n "$menu" ] && break
        xwininfo -id "$box" 2>/dev/null | grep -q IsViewable || fail "Alt+Space closed the error box"
        sleep 0.05
    done
    [ -n "$menu" ] || fail "Alt+Space opened no window menu in the error box"
    xwininfo -id "$box" | grep -q IsViewable || fail "the error box closed under its window menu"
    xdotool key Escape
    for i in $(seq 200); do
        [ -z "$(other_windows "$WINDOW" "$box")" ] && break
        sleep 0.05
    done
    [ -z "$(other_windows "$WINDOW" "$box")" ] || fail "Esc did not close the window menu"
    xwininfo -id "$box" | grep -q IsViewable || fail "Esc in the window menu closed the error box"
    xdotool key Return
    wait_no_window memo
}
