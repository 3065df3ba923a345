#!/usr/bin/env bash
# On a 1024x768 screen at scale 1 and at scale 2 (QT_SCALE_FACTOR=2), every window opens
# whole on the screen: the main one, the settings dialog, its folder chooser, the services
# set-up, the services window and the History window, each seen by the X server itself.
source "$(dirname "$0")/x_session.sh"

start_session
# on_screen TITLE: the window of that title lies wholly within the screen.
on_screen() {
    local id
    id="$(find_windows --onlyvisible --name "$1" | head -n 1)"
    [ -n "$id" ] || return 1
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 768 ]
}
where() {
    local id
    id="$(find_windows --onlyvisible --name "$1" | head -n 1)"
    xdotool getwindowgeometry "$id" | tr '\n' ' '
}
for scale in 1 2; do
    write_settings E2EFIT pw 9999 0
    QT_SCALE_FACTOR=$scale start_program
    wait_for 20 main_window_visible || fail "main window not shown"
    main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
    on_screen '^ Morvent$' || fail "scale $scale: the main window: $(where '^ Morvent$')"
    # Widened (a double click on the short answer, Text22: 170 and 256 pixels into the
    # client area below the menu bar, at scale 1) it still fits; "X" narrows it again.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    menu_bar=$((HEIGHT - 280 * scale))
    xdotool mousemove --window "$main" $((170 * scale)) $((menu_bar + 256 * scale)) \
        click --repeat 2 --delay 80 1
    widened() { eval "$(xdotool getwindowgeometry --shell "$main")"; [ "$WIDTH" -gt $((300 * scale)) ]; }
    wait_for 10 widened || fail "scale $scale: the double click did not widen the window"
    wait_for 5 on_screen '^ Morvent$' || fail "scale $scale: the wide window: $(where '^ Morvent$')"
    xdotool mousemove --window "$main" $((470 * scale)) $((menu_bar + 256 * scale)) click 1
    narrowed() { ! widened; }
    wait_for 10 narrowed || fail "scale $scale: \"X\" did not narrow the window"
    menu_item "$main" h
    wait_for 20 window_shown '^History$' || fail "scale $scale: no History window"
    wait_for 5 on_screen '^History$' || fail "scale $scale: History: $(where '^History$')"
    menu_item "$main" r
    wait_for 20 window_shown '^Morvent services$' || fail "scale $scale: no services window"
    wait_for 5 on_screen '^Morvent services$' ||
        fail "scale $scale: services window: $(where '^Morvent services$')"
    open_settings
    wait_for 5 on_screen '^Setting$' || fail "scale $scale: Setting: $(where '^Setting$')"
    dialog="$(find_windows --onlyvisible --name '^Setting$' | head -n 1)"
    eval "$(xdotool getwindowgeometry --shell "$dialog")"
    # "Path", at the same place of the dialog at either scale.
    click_until "$dialog" $((WIDTH * 320 / 363)) $((HEIGHT * 136 / 200)) window_shown '^Selection$' ||
        fail "scale $scale: \"Path\" opened no chooser"
    wait_for 5 on_screen '^Selection$' || fail "scale $scale: the chooser: $(where '^Selection$')"
    focus_window '^Selection$' >/dev/null
    xdotool key Escape
    wait_for 10 window_gone '^Selection$' || fail "scale $scale: the chooser stayed"
    focus_window '^Setting$' >/dev/null
    xdotool key alt+r  # "Se&rvices..."
    wait_for 20 window_shown '^Services$' || fail "scale $scale: no services set-up"
    wait_for 5 on_screen '^Services$' || fail "scale $scale: services set-up: $(where '^Services$')"
    kill -s TERM "$app"
    wait "$app" || fail "scale $scale: the window ended with status $?"
done
echo "windows_fit_test passed"
