#!/usr/bin/env bash
# The window on a real X server while the look-ups of its MQTT broker and PWSweather host
# hang (a preloaded resolver that never answers for names ending in ".hang.invalid"): the
# tray icon still hides and shows it, and "&Exit" from the tray menu, then SIGINT, end it
# within a second with status 0 and the window's place stored.
source "$(dirname "$0")/x_session.sh"

[ -f "${HANGING_RESOLVER:-}" ] || fail "no hanging resolver: ${HANGING_RESOLVER:-}"

# Milliseconds since the epoch.
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# write_hanging_settings: the usual settings, and two services whose names never resolve.
write_hanging_settings() {
    write_settings E2EHANG pw 1 1
    cat >>"$SETTINGS" <<CFG
[MQTT]
Broker=broker.hang.invalid
[PWSweather]
ID=PWS7
PASSWORD=pws-pw
UploadHost=pws.hang.invalid
UploadScheme=http
CFG
}

# start_hanging_program: the program with the resolver, once its first due tick has gone
# (the MQTT and PWSweather sends began on it); sets main to its window.
start_hanging_program() {
    : >"$SERVER_LOG"
    # The sanitizers' runtime wants to come first; the resolver comes before it here.
    LD_PRELOAD="$HANGING_RESOLVER" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" start_program
    wait_for 20 main_window_visible || fail "main window not shown"
    wait_for 20 test -s "$SERVER_LOG" || fail "Weather Underground was not sent to"
    main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
}

# ended_within MS: the program ends with status 0 within MS milliseconds of now.
ended_within() {
    local limit="$1" started status=0
    started="$(now_ms)"
    wait "$app" || status=$?
    local took=$(($(now_ms) - started))
    echo "ended $took ms after the request to end"
    [ "$status" -eq 0 ] || fail "ended with status $status: $(cat "$E2E_TMP/morvent.out")"
    [ "$took" -le "$limit" ] || fail "took $took ms to end (at most $limit)"
}

start_session
write_hanging_settings
start_hanging_program
click_tray_icon 1 4 4
wait_for 10 window_gone '^ Morvent$' || fail "a click on the tray icon did not hide the window"
click_tray_icon 1 16 16
wait_for 10 main_window_visible || fail "a second click did not show the window"
xdotool windowmove --sync "$main" 240 150
click_tray_icon 3
wait_for 10 popup_menu_shown || fail "a right click on the tray icon did not open its menu"
xdotool key e
ended_within 1000
grep -q '^Pos_Left=3600$' "$SETTINGS" && grep -q '^Pos_Top=2250$' "$SETTINGS" ||
    fail "&Exit: the window's place not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"

# A new reading: the last one was taken already.
sed -i 's/^last_actualisation="3482476800"/last_actualisation="3482476860"/' \
    "$E2E_TMP/station/currdat.lst"
write_hanging_settings
start_hanging_program
xdotool windowmove --sync "$main" 280 150
kill -s INT "$app"
ended_within 1000
grep -q '^Pos_Left=4200$' "$SETTINGS" ||
    fail "SIGINT: the window's place not stored: $(grep '^Pos_' "$SETTINGS" | tr '\n' ' ')"
echo "hanging_lookup_exit_test passed"
