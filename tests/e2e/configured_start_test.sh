#!/usr/bin/env bash
# Where the window opens and whether it works at once:
# - a settings file written by `morvent --configure` (no window position): the window opens
#   at its designed place without "Setting", stores the place and uploads within seconds;
# - a stored position off every screen (Pos_Left=30000 on a 1024 x 768 screen): the window
#   opens at its designed place, on the screen, and "&Exit" stores that place.
source "$(dirname "$0")/x_session.sh"

start_session
mkdir -p "$E2E_TMP/cwd"
printf 'KCONF1\nc0nf pw\n1\n%s\n\ny\n' "$E2E_TMP/station" |
    "$PROG_DIR/morvent" --configure >"$E2E_TMP/configure.out" 2>&1 ||
    fail "--configure failed: $(cat "$E2E_TMP/configure.out")"
! grep -q '^Pos_' "$SETTINGS" || fail "--configure wrote a window position"
printf 'UploadScheme=http\nUploadHost=127.0.0.1:%s\n' "$SERVER_PORT" >>"$SETTINGS"

start_program
wait_for 20 main_window_visible || fail "main window not shown"
# The first due tick comes four seconds after the start.
wait_for 30 test -s "$SERVER_LOG" || fail "a configured file did not upload: $(cat "$SETTINGS")"
grep -q '^/weatherstation/updateweatherstation.php?ID=KCONF1&PASSWORD=c0nf%20pw&' "$SERVER_LOG" ||
    fail "request was: $(head -n 1 "$SERVER_LOG")"
window_gone '^Setting$' || fail "a complete file opened \"Setting\" as on a first start"
grep -q '^Pos_Top=435$' "$SETTINGS" && grep -q '^Pos_Left=150$' "$SETTINGS" ||
    fail "the designed place was not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"
kill -TERM "$app"
wait "$app" || fail "the window did not end cleanly"

# Far off the screen.
sed -i 's/^Pos_Left=.*/Pos_Left=30000/; s/^Pos_Top=.*/Pos_Top=3000/' "$SETTINGS"
start_program
wait_for 20 main_window_visible || fail "main window not shown"
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 768 ] ||
    fail "the window is off the screen at $X,$Y (${WIDTH}x$HEIGHT)"
kill -TERM "$app"
wait "$app" || fail "the window did not end cleanly"
grep -q '^Pos_Left=150$' "$SETTINGS" || fail "the off-screen position was stored again"
echo "configured_start_test passed"
