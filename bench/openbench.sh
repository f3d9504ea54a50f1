#!/usr/bin/env bash
# Opening a large file as its user meets it: the real program under a
# private X server and window manager (openbox), started fresh for each run;
# Ctrl+O, the path typed into the open dialog, Return. Each run is timed
# from the Return until the window shows the file's first lines, and until
# the window answers a ping again after that; the longest the window took
# to answer a ping during the open is shown too. Beside each run, on the same
# machine and under the same load, two floors, timed just before the Return
# while the program waits in its dialog: `cat FILE | wc -l`, and the file
# read into fresh memory with its line feeds counted (openwait floor), which
# also pays for making the memory an open fills.
#
# The end is seen by bench/openwait: the X server reports each drawing into
# the window (DAMAGE), and on each the text area is compared with a picture
# of the same first lines, taken once from a short file of them. The file's
# first line reads unlike "Memo1", and before the Return the window must
# not pass for the opened text, so the end cannot come early.
#
# Every run is printed, then min / median / max; the 1-minute load average at
# each run's start says how busy the machine was.
#
# With --reopen, each run first opens the file, types a letter at its end
# and then opens it again, to throw the edit away: the second open is timed,
# and the old text of the same size goes as the new one comes.
#
# Usage: bench/openbench.sh BUILD_DIR [--runs R] [--busy N] [--size MB] [--crlf|--lf|--russian] [--reopen]
#   BUILD_DIR  a build with the targets memo and openwait
#   --runs R   runs of each file (default 5)
#   --busy N   N busy loops of this script's own beside the runs (default 0)
#   --size MB  the log's size in MiB (default 400; 1946 is 1.9 GiB)
#   --crlf, --lf  only the log with CR LF, or only the one with LF (default both)
#   --russian  a log of Russian lines in UTF-8 without a preamble, LF, as
#              the program's own users write them, instead
# The logs are lines of about 80 characters, ASCII but for --russian's, kept in
# ${TMPDIR:-/tmp}/memo-openbench between runs and made there when missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench/openbench.sh BUILD_DIR [--runs R] [--busy N] [--size MB] [--crlf|--lf]}" && pwd)
shift
runs=5
busy=0
size=400
ends=(lf crlf)
reopen=0
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=${2:?}; shift 2 ;;
    --busy) busy=${2:?}; shift 2 ;;
    --size) size=${2:?}; shift 2 ;;
    --crlf) ends=(crlf); shift ;;
    --reopen) reopen=1; shift ;;
    --lf) ends=(lf); shift ;;
    --russian) ends=(russian); shift ;;
    *) echo "openbench: unknown option $1" >&2; exit 2 ;;
    esac
done
for number in "$runs" "$busy" "$size"; do
    [[ $number =~ ^[0-9]+$ ]] || { echo "openbench: $number is not a whole number" >&2; exit 2; }
done
[ "$runs" -gt 0 ] && [ "$size" -gt 0 ] || { echo "openbench: runs and size must be above 0" >&2; exit 2; }
memo=$build/app/memo
openwait=$build/bench/openwait
for tool in "$memo" "$openwait"; do
    [ -x "$tool" ] || { echo "openbench: $tool is missing; build the targets memo and openwait" >&2; exit 2; }
done

# The X server, the window manager, the program's start, its dialog and
# the clean-up at the end are those of the end-to-end tests.
source "$here/../tests/e2e/lib.sh"
part=
making=
trap '[ -z "$making" ] || kill "$making" 2>/dev/null; rm -f "$part"; cleanup' EXIT

# The program's text area in its window: clear of the menu, of scroll bars
# and of a last row cut in half.
AREA=(2 60 600 300)

logs=${TMPDIR:-/tmp}/memo-openbench
mkdir -p "$logs"

# A log of SIZE MiB with the given line ends, the same bytes on each call.
# It is written aside and renamed, so that a log cut short is never taken.
make_log() {
    local path=$1 end=$2
    part=$path.part.$$
    echo "openbench: writing $path" >&2
    LC_ALL=C awk -v bytes=$((size << 20)) -v eol="$([ "$end" = crlf ] && echo '\r\n' || echo '\n')" -v size="$size" -v end="$end" 'BEGIN {
        split("INFO INFO INFO DEBUG WARN INFO ERROR INFO", levels, " ")
        split("GET GET POST GET PUT GET DELETE", verbs, " ")
        line = sprintf("openbench log of %d MiB with %s line ends, %s", size, end == "crlf" ? "CR LF" : "LF",
                       end == "russian" ? "Russian" : "ASCII")
        written = 0
        for (i = 0; written < bytes; ++i) {
            printf "%s%s", line, eol
            written += length(line) + length(eol)
            s = int(i / 40)
            if (end == "russian")
                line = sprintf("2026-12-17 %02d:%02d:%02d — поток %d: запрос № %07d «%s» обслужен за %d мс, ответ %d",
                               int(s / 3600) % 24, int(s / 60) % 60, s % 60, i % 7, i, verbs[i % 7 + 1],
                               (i * 13) % 97, (i % 23 == 0) ? 404 : 200)
            else
                line = sprintf("2026-12-17 %02d:%02d:%02d.%03d %-5s worker-%d request %07d %s /api/items/%d %d in %d ms",
                               int(s / 3600) % 24, int(s / 60) % 60, s % 60, i % 40 * 25, levels[i % 8 + 1], i % 7,
                               i, verbs[i % 7 + 1], (i * 7919) % 100000, (i % 23 == 0) ? 404 : 200, (i * 13) % 97)
        }
    }' >"$part" &
    making=$!
    wait "$making"
    making=
    # On the disk before the runs, so that no write-back runs beside them.
    sync "$part"
    mv "$part" "$path"
    part=
}

# Kills the program of a run and forgets its pid, which may go to another
# process once reaped.
stop_app() {
    kill -KILL "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    forget_pid "$APP_PID"
}

forget_pid() {
    local kept=() pid
    for pid in "${PIDS[@]}"; do
        [ "$pid" != "$1" ] && kept+=("$pid")
    done
    PIDS=("${kept[@]}")
}

# Waits until the program shows its main window alone.
wait_main_window_alone() {
    local i
    for i in $(seq 600); do
        [ "$(xdotool search --onlyvisible --pid "$APP_PID" --name '.' 2>/dev/null | wc -l)" = 1 ] && return 0
        sleep 0.05
    done
    fail "the program's other windows did not go away"
}

# The picture of the file's first lines in the window, from a short file of
# the same lines.
take_reference() {
    local log=$1 reference=$2 window
    head -n 300 "$log" >"$WORK/first-lines.txt"
    start_app "$memo"
    window=$(wait_window Form1)
    open_file "$window" "$WORK/first-lines.txt"
    wait_main_window_alone
    "$openwait" reference "$window" "${AREA[@]}" "$reference" || fail "no picture of the first lines: $(tail -n3 "$WORK/app.err")"
    stop_app
}

# One run; sets TIMES to "PAINTED ANSWERED STALL FLOOR FRESH LOAD", in seconds.
# Not in a subshell: the program it starts must stay known to the clean-up.
run_once() {
    local log=$1 reference=$2 window dialog load start floor fresh times
    load=$(cut -d' ' -f1 /proc/loadavg)
    start_app "$memo"
    window=$(wait_window Form1)
    focus "$window"
    if [ "$reopen" = 1 ]; then
        xdotool key ctrl+o
        dialog=$(wait_dialog)
        focus "$dialog"
        xdotool key ctrl+a
        xdotool type --delay 5 "$log"
        "$openwait" open "$window" "$dialog" "${AREA[@]}" "$reference" >/dev/null \
            || fail "the first open was not timed: $(tail -n3 "$WORK/app.err")"
        wait_main_window_alone
        focus "$window"
        # An edit at the end, shown before the open that throws it away.
        xdotool key ctrl+End x
        "$openwait" reference "$window" "${AREA[@]}" "$WORK/edited" || fail "the edit was not shown"
        focus "$window"
    fi
    xdotool key ctrl+o
    dialog=$(wait_dialog)
    focus "$dialog"
    xdotool key ctrl+a
    xdotool type --delay 5 "$log"
    start=$EPOCHREALTIME
    cat "$log" | wc -l >/dev/null
    floor=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')
    read -r fresh _ < <("$openwait" floor "$log")
    times=$("$openwait" open "$window" "$dialog" "${AREA[@]}" "$reference") \
        || fail "the open was not timed: $(tail -n3 "$WORK/app.err")"
    stop_app
    TIMES="$times $floor $fresh $load"
}

# min, median and max of each column but the first, from lines of
# "RUN PAINTED ANSWERED STALL FLOOR RATIO LOAD".
summary() {
    awk '
    { for (c = 2; c <= NF; ++c) v[c, NR] = $c; n = NR; cols = NF }
    END {
        for (c = 2; c <= cols; ++c) {
            for (i = 1; i <= n; ++i) s[i] = v[c, i]
            for (i = 2; i <= n; ++i) for (j = i; j > 1 && s[j - 1] + 0 > s[j] + 0; --j) { t = s[j]; s[j] = s[j - 1]; s[j - 1] = t }
            min[c] = s[1]; max[c] = s[n]
            med[c] = (n % 2) ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
        }
        line("min", min); line("median", med); line("max", max)
    }
    function line(name, a) { printf "%-7s %9.3f %9.3f %9.3f %9.3f %9.2f %9.3f %9.2f %6.2f\n", name, a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9] }'
}

for end in "${ends[@]}"; do
    log=$logs/log-${size}MiB-$end.txt
    [ -f "$log" ] || make_log "$log" "$end"
done

start_x
for end in "${ends[@]}"; do
    take_reference "$logs/log-${size}MiB-$end.txt" "$WORK/reference-$end"
done

busy_pids=()
for _ in $(seq "$busy"); do
    sh -c 'while :; do :; done' &
    busy_pids+=($!)
    PIDS+=($!)
done

echo "memo opens a log from its dialog, $runs runs $([ "$busy" = 0 ] && echo "on a quiet machine" || echo "beside $busy busy loops"), $(nproc) cores"
echo "times in seconds from the Return; floor: cat FILE | wc -l just before; fresh: the file read into fresh"
echo "memory and its line feeds counted, just before; load: 1-minute average at the run's start"
for end in "${ends[@]}"; do
    log=$logs/log-${size}MiB-$end.txt
    echo
    echo "== $size MiB $([ "$end" = russian ] && echo "Russian UTF-8" || echo ASCII) log, $([ "$end" = crlf ] && echo "CR LF" || echo LF), $(wc -l <"$log") lines: $log"
    printf "%-7s %9s %9s %9s %9s %9s %9s %9s %6s\n" run painted answers stall floor ratio fresh ratio load
    : >"$WORK/runs"
    for run in $(seq "$runs"); do
        run_once "$log" "$WORK/reference-$end"
        read -r painted answered stall floor fresh load <<<"$TIMES"
        awk -v r="$run" -v p="$painted" -v a="$answered" -v s="$stall" -v f="$floor" -v m="$fresh" -v l="$load" \
            'BEGIN { printf "%-7s %9.3f %9.3f %9.3f %9.3f %9.2f %9.3f %9.2f %6.2f\n", r, p, a, s, f, p / f, m, p / m, l }' | tee -a "$WORK/runs"
    done
    summary <"$WORK/runs"
done
echo
echo "painted: the window shows the file's first lines; answers: it answers a ping sent then;"
echo "stall: the longest it took to answer a ping during the open; ratios: painted / the floor before each"

for pid in "${busy_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    forget_pid "$pid"
done
