#!/usr/bin/env bash
# Two starts on one settings file: a second window start brings the running window (hidden
# in the tray) to the front and ends with status 0; --once and --headless beside it say that
# Morvent runs and end with status 5; only the first window uploads.
source "$(dirname "$0")/x_session.sh"

start_session
write_settings E2ETWICE pw 9999 1
start_program
wait_for 20 main_window_visible || fail "main window not shown"
wait_for 20 test -s "$SERVER_LOG" || fail "the first window did not upload"

click_tray_icon 1  # the tray icon hides the window
wait_for 10 window_gone '^ Morvent$' || fail "a click on the tray icon did not hide the window"

status=0
(cd "$E2E_TMP/cwd" && timeout 60 "$PROG_DIR/morvent") >"$E2E_TMP/second.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "a second window start ended with $status: $(cat "$E2E_TMP/second.out")"
wait_for 20 main_window_visible || fail "a second start did not bring the window to the front"
[ "$(find_windows --onlyvisible --name '^ Morvent$' | wc -l)" -eq 1 ] || fail "two windows"

for option in --once --headless; do
    status=0
    (cd "$E2E_TMP/cwd" && timeout 60 "$PROG_DIR/morvent" "$option") >"$E2E_TMP/console.out" 2>&1 ||
        status=$?
    [ "$status" -eq 5 ] || fail "morvent $option beside the window ended with $status"
    grep -qF "Morvent is already running with $SETTINGS (process $app)" "$E2E_TMP/console.out" ||
        fail "morvent $option said: $(cat "$E2E_TMP/console.out")"
done
[ "$(wc -l <"$SERVER_LOG")" -eq 1 ] || fail "more than one upload: $(cat "$SERVER_LOG")"
kill -0 "$app" || fail "the first window ended"
echo "second_start_test passed"
