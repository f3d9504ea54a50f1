#!/usr/bin/env bash
# Start-up time (exec to the window being mapped) and resident memory one
# second later, for memo and for a bare Qt window, under a private Xvfb.
# Usage: bench/startup.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:?build directory}
runs=${2:-7}
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work
unset QT_QPA_PLATFORM
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=:$(head -n1 "$work/display")
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done

median() { sort -n | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

: >"$work/memo"
: >"$work/bare"
# Alternate the two so that both see the same machine load.
for _ in $(seq "$runs"); do
    "$build/bench/mapwait" "$build/app/memo" >>"$work/memo"
    "$build/bench/mapwait" "$build/bench/bare_window" >>"$work/bare"
done
memo_ms=$(cut -d' ' -f1 "$work/memo" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
memo_kb=$(cut -d' ' -f2 "$work/memo" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
awk -v runs="$runs" -v mm="$memo_ms" -v bm="$bare_ms" -v mk="$memo_kb" -v bk="$bare_kb" 'BEGIN {
    printf "%-28s %10s %10s %8s\n", "start-up (" runs " runs, median)", "memo", "bare", "memo/bare"
    printf "%-28s %10.1f %10.1f %8.2f\n", "exec to window mapped, ms", mm, bm, mm / bm
    printf "%-28s %10.1f %10.1f %+8.1f\n", "resident after 1 s, MiB", mk / 1024, bk / 1024, (mk - bk) / 1024
}'
