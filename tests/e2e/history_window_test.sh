#!/usr/bin/env bash
# The history as a user meets it: the first due send, taken by Weather Underground and
# refused by the WOW stand-in; `--history` prints both tries, and "History..." from the
# tray menu and from the menu bar opens one window.
source "$(dirname "$0")/x_session.sh"

start_session
start_extra_server WOW --body "not taken"
write_settings E2EHIST pw-hist 1 1  # the first due tick sends
printf '[WOW]\nsiteid=site4\nsiteAuthenticationKey=864213\nUploadScheme=http\nUploadHost=127.0.0.1:%s\n' \
    "$WOW_PORT" >>"$SETTINGS"
start_program
wait_for 20 main_window_visible || fail "main window not shown"
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"

wait_for 30 grep -q "ID=E2EHIST" "$SERVER_LOG" || fail "nothing reached Weather Underground"
wait_for 30 grep -q "siteid=site4" "$WOW_LOG" || fail "nothing reached WOW"
tries() { "$PROG_DIR/morvent" --history --config "$SETTINGS" 2>&1; }
both_tried() { tries | grep -q $'\tWOW\trefused\tlive\t' && tries | grep -q $'\tWU\taccepted\tlive\tsuccess$'; }
wait_for 20 both_tried || fail "--history printed: $(tries)"
tries | grep -q "pw-hist\|864213" && fail "a secret in the history: $(tries)"

click_tray_icon 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key y  # "Histor&y..."
wait_for 20 window_shown '^History$' || fail "\"History...\" in the tray menu opened nothing"
[ -n "${MORVENT_SCREENSHOT:-}" ] && import -window root "$MORVENT_SCREENSHOT"
# From the menu bar: the same one window, not a second.
menu_item "$main" h  # "&History..."
wait_for 10 window_shown '^History$' || fail "the history window went away"
[ "$(find_windows --onlyvisible --name '^History$' | wc -l)" -eq 1 ] ||
    fail "a second history window opened"
echo "history_window_test passed"
