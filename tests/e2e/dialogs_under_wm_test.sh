#!/usr/bin/env bash
# Under a real window manager (openbox), which minimises a window's dialogs with it: the
# main window minimised with "Setting" (and then "?") open hides in the tray; a click on the
# tray icon brings back the main window and its open dialogs, and "Setting" raises the dialog.
E2E_WINDOW_MANAGER=openbox
source "$(dirname "$0")/x_session.sh"

start_session
write_settings E2ETEST pw 9999 0
(cd "$E2E_TMP" && exec "$PROG_DIR/morvent") >"$E2E_TMP/morvent.out" 2>&1 &
E2E_PIDS+=($!)
wait_for 20 main_window_visible || fail "main window not shown"
main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
about_title="^${MORVENT_ABOUT_CAPTION:-About Morvent}\$"

# menu KEY: the menu bar's item of that mnemonic ("&Setting", "&?").
menu() { menu_item "$main" "$1"; }

menu s
wait_for 20 window_shown '^Setting$' || fail "\"Setting\" did not open the dialog"
dialog="$(find_windows --onlyvisible --name '^Setting$' | head -n 1)"

xdotool windowminimize "$main"
wait_for 20 window_gone '^ Morvent$' || fail "the main window did not minimise"
wait_for 20 window_gone '^Setting$' || fail "the window manager left the dialog up"

click_tray_icon 1  # the tray icon
wait_for 20 main_window_visible || fail "a click on the tray icon did not restore the window"
wait_for 20 window_shown '^Setting$' || fail "Restore did not bring the settings dialog back"

menu s
wait_for 20 sh -c "[ \"\$(xdotool getactivewindow)\" = $dialog ]" ||
    fail "\"Setting\" did not bring the dialog to the front"

# The same for the About box, beside the settings dialog.
menu question
wait_for 20 window_shown "$about_title" || fail "\"?\" did not open the About box"
xdotool windowminimize "$main"
wait_for 20 window_gone "$about_title" || fail "the window manager left the About box up"
wait_for 20 window_gone '^ Morvent$' || fail "the main window did not minimise"
click_tray_icon 1
wait_for 20 main_window_visible || fail "a click on the tray icon did not restore the window"
wait_for 20 window_shown "$about_title" || fail "Restore did not bring the About box back"
wait_for 20 window_shown '^Setting$' || fail "Restore did not bring the settings dialog back"
echo "dialogs_under_wm_test passed"
