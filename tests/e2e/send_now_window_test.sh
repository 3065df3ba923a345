#!/usr/bin/env bash
# A desktop without a notification area checks its set-up from the window: Ctrl+Return,
# then "Se&nd" in the menu bar, each reads the station and sends at once.
source "$(dirname "$0")/x_session.sh"

export E2E_NO_TRAY=1
start_session
write_settings E2ESEND pw 9999 0
start_program
wait_for 20 main_window_visible || fail "main window not shown"
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
focus_window '^ Morvent$' >/dev/null
sent() { [ "$(grep -c 'ID=E2ESEND' "$SERVER_LOG")" -ge "$1" ]; }
xdotool key ctrl+Return
wait_for 30 sent 1 || fail "Ctrl+Return sent nothing"
got="$(grep 'ID=E2ESEND' "$SERVER_LOG" | head -n 1)"
[ "$got" = "/weatherstation/updateweatherstation.php?ID=E2ESEND&PASSWORD=pw$EXPECTED_QUERY_TAIL" ] ||
    fail "request was: $got"
menu_item "$main" n  # "Se&nd"
wait_for 30 sent 2 || fail "\"Send\" in the menu bar sent nothing"
echo "send_now_window_test passed"
