#!/usr/bin/env bash
# A first start on a real X server: with no settings file "Setting" opens; the user types
# ID, password and interval, picks the folder in the chooser, confirms with OK and Yes; the
# sending is armed and the local server soon receives the request with that ID and password.
# The settings file then holds the password only in protected form.
source "$(dirname "$0")/x_session.sh"

start_session
# The program reads its upload target from the settings file; these two keys are all it
# holds before the first start (no position, so the first-start path is taken).
cat >"$SETTINGS" <<CFG
[Morvent]
UploadScheme=http
UploadHost=127.0.0.1:$SERVER_PORT
CFG
start_program

wait_for 20 window_shown '^Setting$' || fail "the settings dialog did not open on a first start"
dialog="$(find_windows --onlyvisible --name '^Setting$' | head -n 1)"
grep -q '^Pos_Top=' "$SETTINGS" || fail "first start did not store the position"

# Control centres in pixels (twips / 15), from the dialog's layout.
type_into "$dialog" 132 41 "E2EFIRST"
type_into "$dialog" 132 73 "pa ss&1"
type_into "$dialog" 288 49 "1"
click_in "$dialog" 320 136  # "Path"

focus_window '^Selection$' >/dev/null
xdotool key ctrl+a BackSpace
xdotool type --delay 20 "$E2E_TMP/station"
xdotool key Return
wait_for 20 window_gone '^Selection$' || fail "the folder chooser did not close"

# OK is enabled once the chooser's folder is in its box, which a loaded machine may do only
# after the chooser's window is gone.
click_until "$dialog" 152 180 window_shown '^Morvent 1.02$' ||
    fail "OK did not ask whether to restart the timer"
focus_window '^Morvent 1.02$' >/dev/null
xdotool key Return  # Yes is the default button

wait_for 20 window_gone '^Setting$' || fail "the settings dialog did not close after Yes"
wait_for 10 grep -q '^ID=E2EFIRST$' "$SETTINGS" || fail "settings not written: $(cat "$SETTINGS")"

# A fresh settings file has automatic sending off: tick "Auto Sending", armed by now.
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
eval "$(xdotool getwindowgeometry --shell "$main")"
menu_bar=$((HEIGHT - 280))
click_in "$main" 40 $((menu_bar + 256))
wait_for 10 grep -q '^AutoSending=1$' "$SETTINGS" || fail "the check box click was not stored"

wait_for 30 test -s "$SERVER_LOG" || fail "no request reached the server after OK"
expected="/weatherstation/updateweatherstation.php?ID=E2EFIRST&PASSWORD=pa%20ss%261$EXPECTED_QUERY_TAIL"
got="$(head -n 1 "$SERVER_LOG")"
[ "$got" = "$expected" ] || fail "request was: $got"
grep -q '^PASSWORD=morvent-sb1:' "$SETTINGS" || fail "password not stored protected"
! grep -q 'pa ss&1' "$SETTINGS" || fail "the plain password is in the settings file"
grep -q "^Pathcurrdat=$E2E_TMP/station\$" "$SETTINGS" || fail "folder not stored"
echo "first_start_test passed"
