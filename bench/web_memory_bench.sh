#!/usr/bin/env bash
# Resident memory of `morvent --headless` with the status page on against off, in the same
# run and interleaved: each run waits for its first upload (over HTTPS, as every service is
# sent by default, to a local server), the page's runs then answer REQUESTS requests spread
# over its routes; VmRSS and Pss are read from /proc. Prints the medians, the difference and
# the goal (at most 2048 kB more). The local server's self-signed certificate is trusted
# inside a private mount namespace only (its folder bind-mounted over /etc/ssl/certs).
#   bench/web_memory_bench.sh [BUILD_DIR] [RUNS] [REQUESTS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
runs="${2:-5}"
requests="${3:-200}"
if [ -z "${MORVENT_BENCH_IN_NAMESPACE:-}" ]; then
    namespace=(unshare -m)
    [ "$(id -u)" -eq 0 ] || namespace=(unshare -r -m)
    exec "${namespace[@]}" env MORVENT_BENCH_IN_NAMESPACE=1 bash "$0" "$build" "$runs" "$requests"
fi
morvent="$build/src/app/morvent"
server="$build/tests/support/morvent_test_server"
for program in "$morvent" "$server"; do
    [ -x "$program" ] || { echo "missing $program (build with the tests)" >&2; exit 1; }
done
command -v curl >/dev/null || { echo "curl is needed" >&2; exit 1; }

tmp="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    echo "timed out: $1" >&2
    exit 1
}

mkdir -p "$tmp/certs"
"$server" --port-file "$tmp/wu.port" --log "$tmp/wu.log" --max-seconds 3600 \
    --tls-certificate "$tmp/certs/cert.pem" &
pids+=($!)
wait_for '[ -s "$tmp/wu.port" ] && [ -s "$tmp/certs/cert.pem" ]' 300
wu="$(cat "$tmp/wu.port")"
openssl rehash "$tmp/certs" >/dev/null
mount --bind "$tmp/certs" /etc/ssl/certs

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# One run: prints "rss_kB pss_kB".
measure() {
    local mode="$1" run="$2" home="$tmp/$1-$2" port=$((20000 + RANDOM % 20000))
    mkdir -p "$home/state" "$home/data"
    cat > "$home/morvent.cfg" <<CFG
[WUnderground]
ID=IBENCH$run
PASSWORD=Bench-Secret
[Morvent]
TInterval=10
Pathcurrdat=$root/tests/capture/fixtures
AutoSending=1
UploadHost=127.0.0.1:$wu
UploadScheme=https
CFG
    [ "$mode" = on ] && printf '[Web]\nListen=127.0.0.1:%s\n' "$port" >> "$home/morvent.cfg"
    chmod 600 "$home/morvent.cfg"
    local before
    before="$(wc -l < "$tmp/wu.log" 2>/dev/null || echo 0)"
    # In its own folder: a portable run writes its reply file where it runs.
    (cd "$home" && exec env -u DISPLAY HOME="$home" XDG_STATE_HOME="$home/state" \
        XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home" "$morvent" --headless \
        --config "$home/morvent.cfg") > "$home/log" 2>&1 &
    local pid=$!
    pids+=("$pid")
    wait_for "[ \"\$(wc -l < \"$tmp/wu.log\")\" -gt $before ]" 300
    if [ "$mode" = on ]; then
        local routes=(/ /api/status /metrics "/api/history" "/?period=7d")
        for ((i = 0; i < requests; i++)); do
            curl -s -o /dev/null "http://127.0.0.1:$port${routes[$((i % 5))]}"
        done
    fi
    sleep 1  # let the last answers be written and the sockets close
    local rss pss
    rss="$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")"
    pss="$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$rss $pss"
}

: > "$tmp/off"
: > "$tmp/on"
for ((run = 1; run <= runs; run++)); do
    measure off "$run" >> "$tmp/off"
    measure on "$run" >> "$tmp/on"
done
off_rss="$(cut -d' ' -f1 "$tmp/off" | median)"
on_rss="$(cut -d' ' -f1 "$tmp/on" | median)"
off_pss="$(cut -d' ' -f2 "$tmp/off" | median)"
on_pss="$(cut -d' ' -f2 "$tmp/on" | median)"
echo "runs: $runs each, $requests page requests per run with the page on"
echo "path  (page on):  VmRSS $on_rss kB, Pss $on_pss kB"
echo "floor (page off): VmRSS $off_rss kB, Pss $off_pss kB"
echo "difference: VmRSS $((on_rss - off_rss)) kB, Pss $((on_pss - off_pss)) kB (goal <= 2048 kB); ratio $(echo "scale=3; $on_rss / $off_rss" | bc)"
