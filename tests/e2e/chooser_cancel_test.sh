#!/usr/bin/env bash
# Cancelling the folder chooser, then the settings dialog, changes nothing: the path box
# keeps the folder, the settings file keeps it, and the running program still reads the
# station's data from it and sends ("Send now" from the tray reaches the server).
source "$(dirname "$0")/x_session.sh"

start_session
write_settings E2ECANCEL pw 9999 0
start_program
open_settings
click_until "$dialog" 320 136 window_shown '^Selection$' || fail "\"Path\" opened no chooser"
focus_window '^Selection$' >/dev/null
xdotool key Escape  # the chooser's Cancel
wait_for 20 window_gone '^Selection$' || fail "the folder chooser did not close"
click_in "$dialog" 216 180  # the dialog's Cancel
wait_for 20 window_gone '^Setting$' || fail "the settings dialog did not close"
grep -q "^Pathcurrdat=$E2E_TMP/station\$" "$SETTINGS" || fail "the folder setting changed"

click_tray_icon 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key s  # "&Send now"
wait_for 30 grep -q 'ID=E2ECANCEL' "$SERVER_LOG" ||
    fail "nothing sent after the cancelled chooser: the folder in use was lost"
got="$(grep 'ID=E2ECANCEL' "$SERVER_LOG" | head -n 1)"
expected="/weatherstation/updateweatherstation.php?ID=E2ECANCEL&PASSWORD=pw$EXPECTED_QUERY_TAIL"
[ "$got" = "$expected" ] || fail "request was: $got"
echo "chooser_cancel_test passed"
