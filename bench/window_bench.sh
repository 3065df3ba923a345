#!/usr/bin/env bash
# Start-up to the first shown window and resident memory after start, Morvent against a
# minimal Qt Widgets program, in the same run; then the CPU Morvent uses over 60 seconds of
# idle ticking (timer running, nothing sent). Runs under its own Xvfb.
#   bench/window_bench.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-10}"
idle_seconds="${IDLE_SECONDS:-60}"
export MORVENT_BIN="$build/src/app/morvent"
export MORVENT_TEST_SERVER="$build/tests/support/morvent_test_server"
source "$root/tests/e2e/x_session.sh"
start_x_with_tray
install_program
write_currdat "$E2E_TMP/station"
cat >"$SETTINGS" <<CFG
[WUnderground]
ID=BENCH
PASSWORD=bench
[Morvent]
TInterval=9999
AutoSending=0
Pathcurrdat=$E2E_TMP/station
Pos_Top=1500
Pos_Left=1500
CFG

now_ms() { date +%s%3N; }

# measure NAME TITLE CMD...: prints "ms kib" for one start until the titled window shows.
measure() {
    local title="$1"; shift
    local start end pid
    start=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    # Poll tightly: xdotool's own --sync waits in half-second steps.
    until xdotool search --onlyvisible --name "$title" >/dev/null 2>&1; do sleep 0.005; done
    end=$(now_ms)
    sleep 1
    local rss
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$((end - start)) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -a m_ms m_kib x_ms x_kib
for ((i = 0; i < runs; i++)); do
    read -r t k < <(measure '^ Morvent$' "$PROG_DIR/morvent"); m_ms+=("$t"); m_kib+=("$k")
    read -r t k < <(measure '^Minimal window$' "$build/bench/minimal_window"); x_ms+=("$t"); x_kib+=("$k")
done
mt=$(printf '%s\n' "${m_ms[@]}" | median); mk=$(printf '%s\n' "${m_kib[@]}" | median)
xt=$(printf '%s\n' "${x_ms[@]}" | median); xk=$(printf '%s\n' "${x_kib[@]}" | median)
echo "start-up to shown window (median of $runs): morvent ${mt} ms, minimal ${xt} ms, ratio $(awk "BEGIN {printf \"%.2f\", $mt / $xt}") (goal <= 1.3)"
echo "resident memory after start (median):      morvent ${mk} KiB, minimal ${xk} KiB, ratio $(awk "BEGIN {printf \"%.2f\", $mk / $xk}") (goal <= 1.2)"

"$PROG_DIR/morvent" >/dev/null 2>&1 &
pid=$!
E2E_PIDS+=($pid)
xdotool search --sync --onlyvisible --name '^ Morvent$' >/dev/null
sleep 2
ticks=$(getconf CLK_TCK)
before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$idle_seconds"
after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
echo "CPU over ${idle_seconds} s of idle ticking: $(awk "BEGIN {printf \"%.3f\", ($after - $before) / $ticks}") s (goal < 0.2 s)"
