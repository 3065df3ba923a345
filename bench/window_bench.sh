#!/usr/bin/env bash
# The window against three yardsticks, in the same run and interleaved, under its own Xvfb
# with a tray host: a one-label Qt Widgets program (build/bench/minimal_window), one with
# the window's kinds of widgets and a tray icon (build/bench/widgets_window), and the same
# with as many of each as the window has, in its fonts (widgets_window --as-many: what Qt
# alone costs for the window):
#   - start-up to the first shown window (median), to the X server's map event (xev);
#   - resident memory after the first HTTPS send to a local server, against each
#     yardstick's after one GET of the same server (median);
#   - the CPU the shown window uses over 60 s of idle ticking (IDLE_SECONDS to change).
# With OTHER_BUILD_DIR the window of that build (an earlier one) is measured too, in the
# same rounds.
# The local HTTPS server's self-signed certificate is made trusted inside a private mount
# namespace only (its folder bind-mounted over /etc/ssl/certs).
#   bench/window_bench.sh [BUILD_DIR] [RUNS] [MEMORY_RUNS] [OTHER_BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-10}"
memory_runs="${3:-5}"
other="${4:+$(cd "$4" && pwd)}"
idle_seconds="${IDLE_SECONDS:-60}"
if [ -z "${MORVENT_BENCH_IN_NAMESPACE:-}" ]; then
    namespace=(unshare -m)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare -r -m)
    exec "${namespace[@]}" env MORVENT_BENCH_IN_NAMESPACE=1 IDLE_SECONDS="$idle_seconds" \
        bash "$0" "$build" "$runs" "$memory_runs" ${other:+"$other"}
fi
export MORVENT_BIN="$build/src/app/morvent"
export MORVENT_TEST_SERVER="$build/tests/support/morvent_test_server"
minimal="$build/bench/minimal_window"
widgets="$build/bench/widgets_window"
for program in "$MORVENT_BIN" "$MORVENT_TEST_SERVER" "$minimal" "$widgets" \
    ${other:+"$other/src/app/morvent"}; do
    [ -x "$program" ] || { echo "missing $program (build with benchmarks and tests)" >&2; exit 1; }
done
source "$root/tests/e2e/x_session.sh"
start_x_with_tray
install_program
if [ -n "$other" ]; then
    # A folder of its own: the settings file lies beside the program.
    OTHER_DIR="$E2E_TMP/other"
    mkdir -p "$OTHER_DIR"
    cp "$other/src/app/morvent" "$other/src/app/morvent-window.so" \
        "$other/src/app/morvent-history.so" "$OTHER_DIR/"
fi
write_currdat "$E2E_TMP/station"
mkdir -p "$E2E_TMP/certs" "$E2E_TMP/cwd"
start_test_server --tls-certificate "$E2E_TMP/certs/cert.pem" --max-seconds 3600
wait_for 20 test -s "$E2E_TMP/certs/cert.pem" || fail "no certificate"
openssl rehash "$E2E_TMP/certs" >/dev/null
mount --bind "$E2E_TMP/certs" /etc/ssl/certs
url="https://127.0.0.1:$SERVER_PORT/weatherstation/updateweatherstation.php?ID=BENCH"

# settings AUTOSENDING: the window sends to the local server on its first tick, or only reads.
# Written by hand with the password in the clear: for its owner only.
settings() {
    local file
    for file in "$SETTINGS" ${OTHER_DIR:+"$OTHER_DIR/morvent.cfg"}; do
        (umask 077 && : >"$file")
        cat >"$file" <<CFG
[WUnderground]
ID=BENCH
PASSWORD=bench
[Morvent]
TInterval=9999
AutoSending=$1
Pathcurrdat=$E2E_TMP/station
UploadScheme=https
UploadHost=127.0.0.1:$SERVER_PORT
Pos_Top=1500
Pos_Left=1500
CFG
    done
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

# The X server's word on each top-level window made, mapped or gone, read as it comes: no
# polling process competes with the program that starts.
exec {x_events}< <(exec xev -root -event substructure)
E2E_PIDS+=($!)
micros() { echo "${EPOCHREALTIME/./}"; }

# shown_ms TITLE CMD...: milliseconds from the start until the program maps its window
# (without a window manager, the window is on the screen then); TITLE checks it afterwards.
shown_ms() {
    local title="$1" start end pid line
    shift
    while read -r -t 0.2 line <&"$x_events"; do :; done  # what earlier runs left
    start=$(micros)
    (cd "$E2E_TMP/cwd" && exec "$@") >/dev/null 2>&1 &
    pid=$!
    while read -r line <&"$x_events"; do
        [[ $line == MapNotify* ]] || continue
        read -r line <&"$x_events"
        [[ $line == *"override NO"* ]] && break  # not a menu or a tip
    done
    end=$(micros)
    wait_for 20 find_windows --onlyvisible --name "$title" || fail "no window titled $title"
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$(((end - start) / 1000))"
}

# rss_after COMMAND_THAT_SUCCEEDS_WHEN_SENT -- CMD...: resident KiB once the send is done.
rss_after() {
    local sent=() pid kib
    while [ "$1" != "--" ]; do sent+=("$1"); shift; done
    shift
    (cd "$E2E_TMP/cwd" && exec "$@") >"$E2E_TMP/run.out" 2>&1 &
    pid=$!
    wait_for 60 "${sent[@]}" || { cat "$E2E_TMP/run.out" >&2; kill "$pid"; return 1; }
    kib=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$kib"
}
reply_says_success() { grep -q success "$E2E_TMP/cwd/morventlog.txt"; }
get_says_success() { grep -q '^200 success' "$E2E_TMP/run.out"; }

settings 0
declare -a m_ms x_ms w_ms a_ms o_ms m_kib x_kib w_kib a_kib o_kib
for ((i = 0; i < runs; i++)); do
    m_ms+=("$(shown_ms '^ Morvent$' "$PROG_DIR/morvent")")
    x_ms+=("$(shown_ms '^Minimal window$' "$minimal")")
    w_ms+=("$(shown_ms '^Widgets window$' "$widgets")")
    a_ms+=("$(shown_ms '^Widgets window, as many$' "$widgets" --as-many)")
    [ -z "$other" ] || o_ms+=("$(shown_ms '^ Morvent$' "$OTHER_DIR/morvent")")
done
settings 1
for ((i = 0; i < memory_runs; i++)); do
    # Each run a first one: what an earlier run sent is not remembered.
    rm -f "$E2E_TMP/cwd/morventlog.txt"
    export XDG_STATE_HOME="$E2E_TMP/state-$i"
    m_kib+=("$(rss_after reply_says_success -- "$PROG_DIR/morvent")")
    x_kib+=("$(rss_after get_says_success -- "$minimal" "$url")")
    w_kib+=("$(rss_after get_says_success -- "$widgets" "$url")")
    a_kib+=("$(rss_after get_says_success -- "$widgets" --as-many "$url")")
    if [ -n "$other" ]; then
        rm -f "$E2E_TMP/cwd/morventlog.txt"
        export XDG_STATE_HOME="$E2E_TMP/other-state-$i"
        o_kib+=("$(rss_after reply_says_success -- "$OTHER_DIR/morvent")")
    fi
done
ratio() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }
mb() { awk "BEGIN {printf \"%.1f\", $1 / 1024}"; }
mt=$(printf '%s\n' "${m_ms[@]}" | median); xt=$(printf '%s\n' "${x_ms[@]}" | median)
wt=$(printf '%s\n' "${w_ms[@]}" | median)
mk=$(printf '%s\n' "${m_kib[@]}" | median); xk=$(printf '%s\n' "${x_kib[@]}" | median)
wk=$(printf '%s\n' "${w_kib[@]}" | median)
at=$(printf '%s\n' "${a_ms[@]}" | median); ak=$(printf '%s\n' "${a_kib[@]}" | median)
echo "start-up to shown window (medians of $runs): morvent ${mt} ms; one-label ${xt} ms, ratio $(ratio "$mt" "$xt"); same widgets ${wt} ms, ratio $(ratio "$mt" "$wt") (goal <= 1.1); as many ${at} ms, ratio $(ratio "$mt" "$at")"
echo "resident memory after one HTTPS send (medians of $memory_runs): morvent $(mb "$mk") MB; one-label $(mb "$xk") MB, ratio $(ratio "$mk" "$xk"); same widgets $(mb "$wk") MB, ratio $(ratio "$mk" "$wk") (goal <= 1.1); as many $(mb "$ak") MB, ratio $(ratio "$mk" "$ak")"
if [ -n "$other" ]; then
    ot=$(printf '%s\n' "${o_ms[@]}" | median); ok=$(printf '%s\n' "${o_kib[@]}" | median)
    echo "the window of $other in the same rounds: start-up ${ot} ms, ratio $(ratio "$ot" "$xt") to one-label, $(ratio "$ot" "$wt") to same widgets; memory $(mb "$ok") MB, ratio $(ratio "$ok" "$xk") to one-label, $(ratio "$ok" "$wk") to same widgets"
fi

settings 0
(cd "$E2E_TMP/cwd" && exec "$PROG_DIR/morvent") >/dev/null 2>&1 &
pid=$!
E2E_PIDS+=($pid)
wait_for 20 main_window_visible || fail "main window not shown"
ticks=$(getconf CLK_TCK)
before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$idle_seconds"  # the measured span itself
after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
echo "CPU over ${idle_seconds} s of idle ticking, window shown: $(awk "BEGIN {printf \"%.3f\", ($after - $before) / $ticks}") s (goal < 0.2 s)"
