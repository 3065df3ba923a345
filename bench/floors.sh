#!/usr/bin/env bash
# Every path against its floor in one run, each bench as its own command would run it,
# and at the end one line per path with its ratio (the lines the benches printed).
#   bench/floors.sh [build-dir]   (default: build; configured with the tests, which gives
#                                  the benches their local servers)
# About ten minutes on an idle machine; other work on the machine widens every spread.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
log="$(mktemp -t morvent-floors.XXXXXX)"
trap 'rm -f "$log"' EXIT

# A bench ends non-zero when its goal is not met: said, and the next one runs.
run() {
    echo "== $*"
    local status=0
    "$@" 2>&1 | tee -a "$log" || status=$?
    [ "$status" = 0 ] || echo "(exit status $status: a goal not met, or the bench failed)"
}

run "$root/bench/once_store_bench.sh" "$build" 20
run "$build/bench/send_cycle_bench" --runs=0 --soak-cycles=0 --tls-cycles=0
run "$build/bench/send_cycle_bench" --store-runs=0 --soak-cycles=0 --tls-cycles=0
run "$build/bench/catch_up_bench"
run "$build/bench/snapshot_bench" --benchmark_repetitions=3 --benchmark_color=false
run "$root/bench/console_bench.sh" "$build" 40 5
SCHEME=http IDLE_SECONDS=5 run "$root/bench/console_bench.sh" "$build" 40 5
IDLE_SECONDS=5 run "$root/bench/window_bench.sh" "$build" 31 7

echo
echo "== every path against its floor"
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '[:;,] ratio' || true
