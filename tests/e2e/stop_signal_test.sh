#!/usr/bin/env bash
# The window ended by SIGTERM (logout, systemctl, kill), SIGINT or SIGHUP: it unloads as
# "&Exit" does, storing where the user moved it, and ends with status 0.
source "$(dirname "$0")/x_session.sh"

start_session
mkdir -p "$E2E_TMP/cwd"
left=200
for signal in TERM INT HUP; do
    write_settings E2ESTOP pw 9999 0
    start_program
    wait_for 20 main_window_visible || fail "main window not shown"
    main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
    left=$((left + 40))
    xdotool windowmove --sync "$main" "$left" 260
    # The settings dialog is open too: the unload closes it.
    menu_item "$main" s
    wait_for 20 window_shown '^Setting$' || fail "\"Setting\" did not open the dialog"

    kill -s "$signal" "$app"
    status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "SIG$signal ended the window with status $status"
    grep -q "^Pos_Left=$((left * 15))\$" "$SETTINGS" && grep -q '^Pos_Top=3900$' "$SETTINGS" ||
        fail "SIG$signal: position not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"
done
echo "stop_signal_test passed"
