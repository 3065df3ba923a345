#!/usr/bin/env bash
# Runs fuzz targets side by side, each for SECONDS, and fails when any of them finds a crash,
# a broken property, a leak or a hang.
#   run_fuzzers.sh SECONDS BIN_DIR SEED_DIR TARGET...
# Each target grows its working corpus in BIN_DIR/corpus/<target> (our seed files in
# SEED_DIR/<target> stay as they are); a failing input lands in BIN_DIR/artifacts/.
set -uo pipefail
seconds="$1" bin="$2" seeds="$3"
shift 3

mkdir -p "$bin/artifacts"
pids=() names=()
for target in "$@"; do
    name="${target#fuzz_}"
    mkdir -p "$bin/corpus/$name"
    "$bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$bin/artifacts/$name-" "$bin/corpus/$name" "$seeds/$name" \
        >"$bin/$name.log" 2>&1 &
    pids+=($!) names+=("$name")
done

failed=0
for i in "${!pids[@]}"; do
    if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$bin/${names[$i]}.log" | grep -o '[0-9]*$')
    echo "fuzz ${names[$i]}: $status, ${runs:-?} runs in ${seconds} s"
    if [ "$status" = FAILED ]; then tail -n 40 "$bin/${names[$i]}.log"; fi
done
exit "$failed"
