#!/usr/bin/env bash
# The console runs against their floor, a minimal QCoreApplication + QNetworkAccessManager
# program (build/bench/minimal_console_get) that makes the same HTTPS request, in the same
# run and interleaved:
#   - wall time of `morvent --once` against one GET of the minimal program (median);
#   - resident memory of `morvent --headless` after its first HTTPS send against the
#     minimal program's after its GET (median);
#   - the wake-ups of an idle `morvent --headless` over IDLE_SECONDS (30) between two sends
#     (its context switches), against its floor: about one.
# The local HTTPS server's self-signed certificate is made trusted inside a private mount
# namespace only (its folder bind-mounted over /etc/ssl/certs), so the machine's own
# certificate store is never touched. SCHEME=http measures the same over plain HTTP (no
# certificate, no TLS handshake).
# The --once runs are those of a cron user's after the first: the history store is kept
# across them (made once, by the warm-up run) and each run has a new reading to send. The
# station file is a copy of tests/capture/fixtures/currdat.lst in the bench's work folder
# (Pathcurrdat points at it) whose reading time, last_actualisation, advances by a minute
# before each run. The memory runs and the idle run each start on a new store.
#   [SCHEME=https|http] bench/console_bench.sh [BUILD_DIR] [RUNS] [MEMORY_RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-20}"
memory_runs="${3:-5}"
scheme="${SCHEME:-https}"
case "$scheme" in https | http) ;; *) echo "SCHEME is https or http, not $scheme" >&2; exit 2 ;; esac
if [ -z "${MORVENT_BENCH_IN_NAMESPACE:-}" ]; then
    namespace=(unshare -m)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare -r -m)
    exec "${namespace[@]}" env MORVENT_BENCH_IN_NAMESPACE=1 SCHEME="$scheme" bash "$0" "$build" "$runs" "$memory_runs"
fi

morvent="$build/src/app/morvent"
minimal="$build/bench/minimal_console_get"
server="$build/tests/support/morvent_test_server"
for program in "$morvent" "$minimal" "$server"; do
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

tls=()
[ "$scheme" = http ] || tls=(--tls-certificate "$work/certs/cert.pem")
"$server" --port-file "$work/port" --log "$work/requests" "${tls[@]}" \
    --max-seconds 3600 >"$work/server.out" 2>&1 &
pids+=($!)
mkdir -p "$work/certs"
for _ in $(seq 300); do
    [ -s "$work/port" ] && { [ "$scheme" = http ] || [ -s "$work/certs/cert.pem" ]; } && break
    sleep 0.1
done
[ -s "$work/port" ] || { cat "$work/server.out"; echo "the $scheme server did not start" >&2; exit 1; }
port=$(cat "$work/port")
if [ "$scheme" = https ]; then
    openssl rehash "$work/certs" >/dev/null
    mount --bind "$work/certs" /etc/ssl/certs
fi
url="$scheme://127.0.0.1:$port/weatherstation/updateweatherstation.php?ID=BENCH"

mkdir -p "$work/home" "$work/run" "$work/station"
cp "$root/tests/capture/fixtures/currdat.lst" "$work/station/currdat.lst"
reading_time=$(sed -n 's/^last_actualisation="\([0-9]*\)".*/\1/p' "$work/station/currdat.lst")
[ -n "$reading_time" ] || { echo "no last_actualisation in the station file" >&2; exit 1; }
# next_reading: the station took a new reading, a minute after the one before.
next_reading() {
    reading_time=$((reading_time + 60))
    sed -i "s/^last_actualisation=\"[0-9]*\"/last_actualisation=\"$reading_time\"/" \
        "$work/station/currdat.lst"
}
(umask 077 && : >"$work/morvent.cfg")  # a plain password: its owner's only
cat >"$work/morvent.cfg" <<CFG
[WUnderground]
ID=BENCH
PASSWORD=bench
[Morvent]
TInterval=10
AutoSending=1
Pathcurrdat=$work/station
UploadHost=127.0.0.1:$port
UploadScheme=$scheme
CFG
quiet_env=(env -u DISPLAY -u WAYLAND_DISPLAY -u JOURNAL_STREAM -u http_proxy -u https_proxy
           -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY
           HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config")

now_ns() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }

# Wall time: one warm-up each (morvent's makes the store), then interleaved runs.
rm -rf "$work/home/.local/state"
next_reading
(cd "$work/run" && "${quiet_env[@]}" "$morvent" --once --config "$work/morvent.cfg" >/dev/null) ||
    { echo "morvent --once failed against the local $scheme server" >&2; exit 1; }
"${quiet_env[@]}" "$minimal" "$url" >/dev/null || { echo "minimal GET failed" >&2; exit 1; }
: >"$work/once.ms"; : >"$work/minimal.ms"
for _ in $(seq "$runs"); do
    # As a cron user's: the store kept, a new reading since the run before.
    next_reading
    start=$(now_ns)
    (cd "$work/run" && "${quiet_env[@]}" "$morvent" --once --config "$work/morvent.cfg" >/dev/null)
    end=$(now_ns); echo "scale=2; ($end - $start) / 1000000" | bc >>"$work/once.ms"
    start=$(now_ns)
    "${quiet_env[@]}" "$minimal" "$url" >/dev/null
    end=$(now_ns); echo "scale=2; ($end - $start) / 1000000" | bc >>"$work/minimal.ms"
done
once_ms=$(median <"$work/once.ms")
minimal_ms=$(median <"$work/minimal.ms")

# rss_after PATTERN OUTFILE CMD...: starts CMD, waits until OUTFILE holds PATTERN, prints
# its resident memory in KiB and stops it.
rss_after() {
    local pattern="$1" out="$2" pid kib
    shift 2
    "$@" >"$out" 2>&1 &
    pid=$!
    for _ in $(seq 600); do
        grep -q "$pattern" "$out" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "$pattern" "$out" || { cat "$out" >&2; kill "$pid" 2>/dev/null; return 1; }
    kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$kib"
}
: >"$work/headless.kib"; : >"$work/minimal.kib"
for _ in $(seq "$memory_runs"); do
    rm -rf "$work/home/.local/state"
    (cd "$work/run" && rss_after "answer: success" "$work/headless.out" \
        "${quiet_env[@]}" "$morvent" --headless --config "$work/morvent.cfg") >>"$work/headless.kib"
    rss_after "^200 success" "$work/minimal.out" "${quiet_env[@]}" "$minimal" "$url" --stay \
        >>"$work/minimal.kib"
done
headless_kib=$(median <"$work/headless.kib")
minimal_kib=$(median <"$work/minimal.kib")

printf -- '--once wall time over %s (median of %d): morvent %.1f ms, minimal GET %.1f ms: ratio %.2f (goal <= 1.1)\n' \
    "$scheme" "$runs" "$once_ms" "$minimal_ms" "$(echo "$once_ms / $minimal_ms" | bc -l)"
printf -- '--headless resident memory after one %s send (median of %d): morvent %.1f MB, minimal GET %.1f MB: ratio %.2f (goal <= 1.1)\n' \
    "$scheme" "$memory_runs" "$(echo "$headless_kib / 1024" | bc -l)" "$(echo "$minimal_kib / 1024" | bc -l)" \
    "$(echo "$headless_kib / $minimal_kib" | bc -l)"

# Idle: after its first send, what an hour's wait between two sends costs, in wake-ups.
idle_seconds="${IDLE_SECONDS:-30}"
rm -rf "$work/home/.local/state"
sed -i 's/^TInterval=.*/TInterval=60/' "$work/morvent.cfg"
(cd "$work/run" && exec "${quiet_env[@]}" "$morvent" --headless --config "$work/morvent.cfg") \
    >"$work/idle.out" 2>&1 &
idle_pid=$!
pids+=($idle_pid)
for _ in $(seq 300); do grep -q "answer: success" "$work/idle.out" && break; sleep 0.1; done
switches() { awk '/ctxt_switches/ {n += $2} END {print n}' "/proc/$idle_pid/task/"*/status; }
before=$(switches)
sleep "$idle_seconds"
after=$(switches)
printf -- '--headless idle between two sends: %d wake-ups (context switches of all its threads) in %d s (floor: about one)\n' \
    "$((after - before))" "$idle_seconds"
