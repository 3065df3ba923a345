#!/usr/bin/env bash
# PWSweather and WOW set up from the window, typed as a user would: "Setting", then
# "Services...", a switch, an ID and a secret for each, OK. The tray menu's "Send now" then
# reaches all three local stand-ins, each with its own request, and the services window
# opens from the menu bar. The WOW stand-in answers what WOW never says when it takes a
# reading, so one service is accepted and one refused.
source "$(dirname "$0")/x_session.sh"

start_session
start_extra_server PWS
start_extra_server WOW --body "not taken"
write_settings E2ESERV pw-wu 9999 0
printf '[PWSweather]\nUploadScheme=http\nUploadHost=127.0.0.1:%s\n' "$PWS_PORT" >>"$SETTINGS"
printf '[WOW]\nUploadScheme=http\nUploadHost=127.0.0.1:%s\n' "$WOW_PORT" >>"$SETTINGS"
start_program
open_settings
click_until "$dialog" 60 180 window_shown '^Services$' ||
    fail "\"Services...\" did not open the services dialog"
focus_window '^Services$' >/dev/null
# The keyboard's way through it: rapid updates, Weather Underground's CA file, then each
# service's switch, ID and secret (and its interval and CA file, left empty).
xdotool key Tab Tab space Tab
xdotool type --delay 20 "PWSE2E"
xdotool key Tab
xdotool type --delay 20 "pws-secret"
xdotool key Tab Tab Tab space Tab
xdotool type --delay 20 "site9"
xdotool key Tab
xdotool type --delay 20 "735921"
xdotool key Return  # OK
wait_for 20 window_gone '^Services$' || fail "OK did not close the services dialog"
grep -q '^ID=PWSE2E$' "$SETTINGS" || fail "PWSweather's ID not stored: $(cat "$SETTINGS")"
grep -q '^siteid=site9$' "$SETTINGS" || fail "WOW's site ID not stored"
grep -q 'pws-secret\|735921' "$SETTINGS" && fail "a secret stored in the clear"
[ "$(grep -c '^Enabled=1$' "$SETTINGS")" -eq 2 ] || fail "the switches not stored"
click_in "$dialog" 216 180  # Cancel: the main settings stay as they were
wait_for 20 window_gone '^Setting$' || fail "the settings dialog did not close"

# "Send now" from the tray menu, by its mnemonic.
click_tray_icon 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key s
wait_for 30 grep -q "ID=E2ESERV" "$SERVER_LOG" || fail "nothing reached Weather Underground"
wait_for 30 grep -q '^/api/v1/submitwx?ID=PWSE2E&PASSWORD=pws-secret&' "$PWS_LOG" ||
    fail "PWSweather got: $(cat "$PWS_LOG")"
wait_for 30 grep -q '^/automaticreading?siteid=site9&siteAuthenticationKey=735921&' "$WOW_LOG" ||
    fail "WOW got: $(cat "$WOW_LOG")"

# The services window, from the menu bar.
menu_item "$main" r  # "Se&rvices"
wait_for 20 window_shown '^Morvent services$' || fail "\"Services\" did not open the services window"
echo "services_setup_test passed"
