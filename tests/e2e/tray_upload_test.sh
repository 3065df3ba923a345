#!/usr/bin/env bash
# The built program on a real X server with a real tray host: with complete settings it
# uploads by itself, the tray icon hides and shows the window, and "&Exit" ends it with the
# window position stored.
source "$(dirname "$0")/x_session.sh"

start_session
write_settings E2ETEST 'p&ss w' 1 1
start_program

wait_for 20 main_window_visible || fail "main window not shown"
wait_for 20 test -s "$SERVER_LOG" || fail "no request reached the server"
expected="/weatherstation/updateweatherstation.php?ID=E2ETEST&PASSWORD=p%26ss%20w$EXPECTED_QUERY_TAIL"
got="$(head -n 1 "$SERVER_LOG")"
[ "$got" = "$expected" ] || fail "request was: $got"
wait_for 10 grep -q success "$E2E_TMP/cwd/morventlog.txt" || fail "reply file not in the current directory"
[ ! -e "$PROG_DIR/morventlog.txt" ] || fail "reply file landed in the program folder"

# The tray icon is the first slot of the tray host at the top left corner.
xdotool mousemove 12 12 click 1
wait_for 10 window_gone '^ Morvent$' || fail "a click on the tray icon did not hide the window"
# A gap in the input, not a wait for the program: two clicks closer than the double-click
# interval would be one double click.
sleep 0.6
xdotool mousemove 12 12 click 1
wait_for 10 main_window_visible || fail "a second click did not show the window"

sleep 0.6
xdotool mousemove 12 12 click 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key e
wait_for 15 sh -c "! kill -0 $app" || fail "&Exit did not end the program"
grep -q '^Pos_Top=' "$SETTINGS" && grep -q '^Pos_Left=' "$SETTINGS" || fail "position not stored"
echo "tray_upload_test passed"
