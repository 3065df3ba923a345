#!/usr/bin/env bash
# A stop (SIGTERM: a logout, systemctl stop) while a dialog, the folder chooser, a context
# menu or the tray menu is open: the window unloads, stores where the user moved it and
# ends with status 0; nothing is deleted under a nested event loop (which aborted with
# "free(): invalid size"). Once with a tray host, once on a desktop without one.
source "$(dirname "$0")/x_session.sh"

if [ "${1:-}" = "no-tray" ]; then export E2E_NO_TRAY=1; fi
start_session

open_chooser() {
    open_settings
    click_until "$dialog" 320 136 window_shown '^Selection$' || fail "\"Path\" opened no chooser"
}
open_service_setup() {
    open_settings
    focus_window '^Setting$' >/dev/null
    xdotool key alt+r  # "Se&rvices..."
    wait_for 20 window_shown '^Services$' || fail "\"Services...\" opened nothing"
}
open_context_menu() {
    open_settings
    # A right click in the folder box: the box's own menu runs a nested event loop. Qt
    # gives that menu no window type; it is one more window of the program's.
    local before
    before="$(windows_of_program)"
    xdotool mousemove --window "$dialog" 150 136 click 3
    wait_for 10 more_windows_than "$before" || fail "no context menu in the folder box"
}
windows_of_program() { find_windows --onlyvisible --class '^morvent$' | wc -l; }
more_windows_than() { [ "$(windows_of_program)" -gt "$1" ]; }
open_about() { menu_item "$main" question; wait_for 20 window_shown "^$MORVENT_ABOUT_CAPTION\$"; }
open_services_window() { menu_item "$main" r; wait_for 20 window_shown '^Morvent services$'; }
open_history() { menu_item "$main" h; wait_for 20 window_shown '^History$'; }
open_tray_menu() { click_tray_icon 3; wait_for 10 popup_menu_shown; }

cases=(open_settings open_chooser open_service_setup open_context_menu open_about
    open_services_window open_history)
[ -z "${E2E_NO_TRAY:-}" ] && cases+=(open_tray_menu)
left=100
for open in "${cases[@]}"; do
    write_settings E2ESTOP pw 9999 0
    start_program
    wait_for 40 main_window_visible ||
        fail "$open: main window not shown ($(kill -0 "$app" 2>/dev/null && echo running || echo ended; xprop -root >/dev/null 2>&1 && echo ", X answers" || echo ", X gone")): $(tail -n 5 "$E2E_TMP/morvent.out")"
    main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
    left=$((left + 20))
    xdotool windowmove --sync "$main" "$left" 260
    "$open" || fail "$open: nothing opened"

    kill -s TERM "$app"
    status=0
    wait "$app" || status=$?
    [ "$status" -eq 0 ] || fail "$open: SIGTERM ended the window with status $status: $(tail -n 3 "$E2E_TMP/morvent.out")"
    grep -q "^Pos_Left=$((left * 15))\$" "$SETTINGS" && grep -q '^Pos_Top=3900$' "$SETTINGS" ||
        fail "$open: position not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"
    ! grep -q -e 'free()' -e 'Aborted' -e 'double free' "$E2E_TMP/morvent.out" ||
        fail "$open: $(cat "$E2E_TMP/morvent.out")"
done
echo "stop_under_dialogs_test ${1:-} passed"
