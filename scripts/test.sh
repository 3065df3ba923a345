#!/usr/bin/env bash
# Installs what is missing, builds Morvent with its tests and runs every test.
# The tests that need an X server start their own Xvfb and tray host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh" -DMORVENT_BUILD_TESTS=ON
build="${BUILD_DIR:-$root/build}"
log="$build/ctest.log"
set +e
(cd "$build" && ctest --output-on-failure -j"$(nproc)" 2>&1 | tee "$log")
status=${PIPESTATUS[0]}
set -e
# Repeat the counts last, so they close the output.
grep -E "tests passed|tests failed" "$log" | tail -n 1
exit "$status"
