# End-to-end cases; each starts its own X server.

case_start_type_save_close() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    xdotool type --delay 5 "typed"
    save_as "$window" "$WORK/typed.txt"
    wait_file "$WORK/typed.txt"
    # A UTF-8 machine's ANSI code page writes a preamble.
    [ "$(hex_of "$WORK/typed.txt")" = "efbbbf4d656d6f310d0a7479706564" ] || fail "saved $(hex_of "$WORK/typed.txt")"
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
    [ "$(hex_of "$WORK/ru.txt")" = "efbbbf4d656d6f310d0a" ] || fail "saved $(hex_of "$WORK/ru.txt")"
}

case_startup_error() {
    start_x
    start_app "$MEMO_NOFORM"
    local box
    box=$(wait_window "Application Error")
    xdotool search --onlyvisible --name '^Form1$' >/dev/null 2>&1 && fail "the main window was shown"
    focus "$box"
    xdotool key Return
    expect_exit 1
}

case_no_display() {
    local code=0
    DISPLAY=:65000 "$MEMO" >"$WORK/out" 2>"$WORK/err" || code=$?
    [ "$code" = 1 ] || fail "exit code $code without a display"
    grep -q '^Exception EOSError in module memo at [0-9A-F]\{16\}\.$' "$WORK/err" || fail "stderr: $(cat "$WORK/err")"
}

case_window_manager_close() {
    start_x
    start_app "$MEMO"
    local window
    window=$(wait_window Form1)
    focus "$window"
    xdotool type --delay 5 "unsaved"
    # The title bar's close: the window manager asks the window to close.
    wmctrl -i -c "$window"
    expect_exit 0
}
