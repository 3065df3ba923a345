#!/usr/bin/env bash
# Installs what is missing, builds Morvent with its tests and runs every test: in the normal
# build, then again in a build with AddressSanitizer and UndefinedBehaviorSanitizer (leaks
# checked as each test exits), then each fuzz target for 30 s when clang is there.
# The tests that need an X server start their own Xvfb and tray host.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh" --test
build="${BUILD_DIR:-$root/build}"
asan="$build-asan"

# Runs the tests of one build into its ctest.log; ctest's exit status.
run_tests() {
    local dir="$1"
    shift
    (cd "$dir" && env "$@" ctest --output-on-failure -j"$(nproc)") 2>&1 | tee "$dir/ctest.log"
    return "${PIPESTATUS[0]}"
}

# "passed failed" from a build's ctest.log; "0 1" when it holds no counts (a failed build).
counts() {
    local line
    line=$(grep -E "tests failed out of" "$1/ctest.log" 2>/dev/null | tail -n 1)
    [[ "$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]] || { echo "0 1"; return; }
    echo "$((BASH_REMATCH[2] - BASH_REMATCH[1])) ${BASH_REMATCH[1]}"
}

# Summary line of a build's ctest.log.
summary() {
    local line
    line=$(grep -E "tests passed|tests failed" "$1/ctest.log" 2>/dev/null | tail -n 1)
    echo "${line:-not run}"
}

"$root/scripts/build.sh" -DMORVENT_BUILD_TESTS=ON
rm -f "$build/ctest.log"
set +e
run_tests "$build"
status=$?

echo "== sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer, LeakSanitizer)"
mkdir -p "$asan" && rm -f "$asan/ctest.log"
BUILD_DIR="$asan" "$root/scripts/build.sh" -DMORVENT_BUILD_TESTS=ON -DMORVENT_SANITIZE=ON \
    -DMORVENT_BUILD_BENCH=OFF &&
    run_tests "$asan" ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        LSAN_OPTIONS=suppressions="$root/tests/sanitizer/lsan.supp"
asan_status=$?

fuzz_status=0 fuzz_passed=0 fuzz_failed=0
if command -v clang++-14 >/dev/null || command -v clang++ >/dev/null; then
    echo "== fuzz targets, 30 s each"
    BUILD_DIR="$build" "$root/scripts/fuzz.sh" 30 2>&1 | tee "$build/fuzz.log"
    fuzz_status=${PIPESTATUS[0]}
    fuzz_passed=$(grep -c "^fuzz .*: ok," "$build/fuzz.log")
    fuzz_failed=$(grep -c "^fuzz .*: FAILED," "$build/fuzz.log")
    if [ "$fuzz_status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ]; then fuzz_failed=1; fi  # no build
else
    echo "== fuzz targets: skipped, clang is not installed"
fi
set -e

read -r passed failed < <(counts "$build")
read -r asan_passed asan_failed < <(counts "$asan")
echo "sanitizer build: $(summary "$asan")"
echo "fuzz targets: $fuzz_passed passed, $fuzz_failed failed"
echo "normal build: $(summary "$build")"
# All counts together close the output.
echo "$((passed + asan_passed + fuzz_passed)) passed, $((failed + asan_failed + fuzz_failed)) failed"
[ "$status" -eq 0 ] && [ "$asan_status" -eq 0 ] && [ "$fuzz_status" -eq 0 ]
