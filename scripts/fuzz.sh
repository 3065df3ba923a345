#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (beside BUILD_DIR) and runs each
# for SECONDS (default 30), side by side; fails when any of them finds a fault.
#   fuzz.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
build="${BUILD_DIR:-$root/build}-fuzz"

cc="" cxx=""
for v in -14 ""; do
    if command -v "clang$v" >/dev/null && command -v "clang++$v" >/dev/null; then
        cc="clang$v" cxx="clang++$v"
        break
    fi
done
if [ -z "$cxx" ]; then
    echo "fuzz.sh: clang is not installed (scripts/install-deps.sh --test)" >&2
    exit 1
fi

CC="$cc" CXX="$cxx" cmake -S "$root" -B "$build" -G Ninja -DMORVENT_FUZZ=ON \
    -DMORVENT_BUILD_TESTS=OFF -DMORVENT_BUILD_BENCH=OFF -DMORVENT_FUZZ_SECONDS="$seconds" >/dev/null
cmake --build "$build" --target fuzz
