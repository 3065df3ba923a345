#!/usr/bin/env bash
# What the user types or pastes into "Setting" is what is used: a password pasted with the
# line break a copy leaves goes out without it, and a folder typed into the path box (not
# chosen with "Path") is used; since it holds no currdat.lst yet, the user is told so.
source "$(dirname "$0")/x_session.sh"

start_session
mkdir -p "$E2E_TMP/cwd" "$E2E_TMP/typed" "$E2E_TMP/old"
write_settings E2ETYPED old 9999 1 "$E2E_TMP/old"
start_program
open_settings

# The clipboard holds a copied password with its line break, served by xclip.
printf 'new pw\n' | xclip -quiet -selection clipboard >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for 10 sh -c 'xclip -o -selection clipboard | grep -q "new pw"' || fail "xclip holds nothing"
click_in "$dialog" 132 73
xdotool key ctrl+a BackSpace ctrl+v
type_into "$dialog" 288 49 "1"
type_into "$dialog" 156 136 "$E2E_TMP/typed"

click_until "$dialog" 152 180 window_shown '^Morvent 1.02$' ||
    fail "OK did not ask whether to restart the timer"
focus_window '^Morvent 1.02$' >/dev/null
xdotool key Return  # Yes
wait_for 20 window_gone '^Setting$' || fail "the settings dialog did not close after Yes"
wait_for 20 window_shown '^Morvent 1.02$' || fail "no word that the folder holds no currdat.lst yet"
grep -q "^Pathcurrdat=$E2E_TMP/typed\$" "$SETTINGS" || fail "typed folder not stored"

# The station software starts writing; the next due tick (4 s after OK) sends.
write_currdat "$E2E_TMP/typed"
wait_for 30 grep -q 'ID=E2ETYPED' "$SERVER_LOG" || fail "nothing sent from the typed folder"
got="$(grep 'ID=E2ETYPED' "$SERVER_LOG" | head -n 1)"
expected="/weatherstation/updateweatherstation.php?ID=E2ETYPED&PASSWORD=new%20pw$EXPECTED_QUERY_TAIL"
[ "$got" = "$expected" ] || fail "request was: $got"
echo "settings_typed_test passed"
