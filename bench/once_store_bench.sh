#!/usr/bin/env bash
# `morvent --once` with a history store already holding STORED observations and their tries
# (100,000 by default: ten weeks of minutes, up to the minute before the run's reading, as a
# cron user's runs leave it: the last day of them in the catch-up's look) against the same
# run with an empty store, in
# the same run and interleaved, over plain HTTP to a local morvent_test_server. Each run
# is a first one: the store is put back as it was before the run (a copy of the filled
# file, or none) outside the timed part. The wall times' medians and their ratio are
# printed (goal: <= 1.1, the same at any size).
#   bench/once_store_bench.sh [BUILD_DIR] [RUNS] [STORED]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-20}"
stored="${3:-100000}"

morvent="$build/src/app/morvent"
filler="$build/bench/store_memory_bench"
server="$build/tests/support/morvent_test_server"
for program in "$morvent" "$filler" "$server"; do
    [ -x "$program" ] || { echo "missing $program (build with benchmarks and tests)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

"$server" --port-file "$work/port" --log "$work/requests" --max-seconds 3600 >"$work/server.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { cat "$work/server.out"; echo "the HTTP server did not start" >&2; exit 1; }
port=$(cat "$work/port")

# The station's file with a station time of now, so that every run has a new one to send.
mkdir -p "$work/station" "$work/home" "$work/run"
now=$(date +%s)
sed "s/^last_actualisation=.*/last_actualisation=\"$((now + 2208988800))\"\r/" \
    "$root/tests/capture/fixtures/currdat.lst" >"$work/station/currdat.lst"
(umask 077 && : >"$work/morvent.cfg")
# Days of history enough to keep every stored observation: nothing is pruned in a run.
cat >"$work/morvent.cfg" <<CFG
[WUnderground]
ID=BENCH
PASSWORD=bench
[Morvent]
TInterval=10
AutoSending=1
Pathcurrdat=$work/station
UploadHost=127.0.0.1:$port
UploadScheme=http
HistoryDays=3660
CFG
quiet_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u JOURNAL_STREAM -u http_proxy -u https_proxy
           -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY -u XDG_STATE_HOME TZ=UTC
           HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config")
state="$work/home/.local/state/morvent"
once() { (cd "$work/run" && "${quiet_env[@]}" "$morvent" --once --config "$work/morvent.cfg" >/dev/null 2>&1); }

# A first run names the store's file; the filled copy takes its place before each timed run.
once || { echo "morvent --once failed against the local HTTP server" >&2; exit 1; }
store=$(ls "$state"/morvent-*.db)
rm -f "$store"*
"$filler" fill "$work/filled.db" "$stored" "$((now - 60))" && "$filler" fill "$work/empty.db" 0 ||
    { echo "cannot fill a store" >&2; exit 1; }

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }
# timed filled|empty OUT: puts the store back, then times one run.
timed() {
    rm -f "$state"/morvent-*
    # Copied and written out first: a store at rest, as a cron run meets it.
    cp "$work/$1.db" "$store" && sync "$store"
    local start end
    start=$(now_ns)
    once || { echo "morvent --once failed" >&2; exit 1; }
    end=$(now_ns)
    echo "scale=3; ($end - $start) / 1000000" | bc >>"$2"
}
timed filled /dev/null
timed empty /dev/null
: >"$work/filled.ms"; : >"$work/empty.ms"
for run in $(seq "$runs"); do
    # Alternating which goes first, so neither always meets a warmer machine.
    if [ $((run % 2)) -eq 0 ]; then
        timed filled "$work/filled.ms"; timed empty "$work/empty.ms"
    else
        timed empty "$work/empty.ms"; timed filled "$work/filled.ms"
    fi
done
filled_ms=$(median <"$work/filled.ms")
empty_ms=$(median <"$work/empty.ms")
printf -- '--once with %d stored observations vs an empty store (HTTP, median of %d interleaved runs): %.1f ms vs %.1f ms: ratio %.2f (goal <= 1.1)\n' \
    "$stored" "$runs" "$filled_ms" "$empty_ms" "$(echo "$filled_ms / $empty_ms" | bc -l)"
