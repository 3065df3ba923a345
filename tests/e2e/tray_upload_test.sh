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

# The tray icon, found by its window in the tray host. Two clicks at points further apart
# than a double click allows are two single clicks, however soon the second comes.
click_tray_icon 1 4 4
wait_for 10 window_gone '^ Morvent$' || fail "a click on the tray icon did not hide the window"
click_tray_icon 1 16 16
wait_for 10 main_window_visible || fail "a second click did not show the window"
# A real double click (a click, then the double click): the window ends shown.
click_tray_icon 1 4 16
wait_for 10 window_gone '^ Morvent$' || fail "a click on the tray icon did not hide the window"
icon="$(tray_icon_window)"
xdotool mousemove --window "$icon" 10 10 click --repeat 2 --delay 60 1
wait_for 10 main_window_visible || fail "a double click did not show the window"

# Moved, then ended from the tray menu: the place it was at is stored (15 twips a pixel).
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
xdotool windowmove --sync "$main" 240 150
click_tray_icon 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key e
wait_for 15 sh -c "! kill -0 $app" || fail "&Exit did not end the program"
grep -q '^Pos_Left=3600$' "$SETTINGS" && grep -q '^Pos_Top=2250$' "$SETTINGS" ||
    fail "the window's place not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"
echo "tray_upload_test passed"
