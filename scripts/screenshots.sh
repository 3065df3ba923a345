#!/usr/bin/env bash
# Every screenshot in docs/, taken from the built program under a private Xvfb (1024x768)
# with a tray host: the main window in both layouts, the settings dialog, the services
# window and the History window (light, and dark through qt6ct's "darker" palette). The
# history store is filled with a month of readings and tries first, so that the History
# window shows what a station's month looks like. Needs a build (scripts/build.sh) and
# `scripts/install-deps.sh --test`. The only source of docs/*.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export MORVENT_BIN="$build/src/app/morvent"
export MORVENT_TEST_SERVER="$build/tests/support/morvent_test_server"
source "$root/tests/e2e/x_session.sh"
start_session
start_extra_server PWS --body "Error: invalid station ID"
start_extra_server WOW --body "{}"

write_settings_for_shots() {
    (umask 077 && : >"$SETTINGS")
    cat >"$SETTINGS" <<CFG
[WUnderground]
ID=KSTATION7
PASSWORD=secret
[Morvent]
TInterval=10
AutoSending=1
Pathcurrdat=$E2E_TMP/station
UploadScheme=http
UploadHost=127.0.0.1:$SERVER_PORT
Pos_Top=1500
Pos_Left=1500
[PWSweather]
ID=KSTATION7
PASSWORD=secret
UploadScheme=http
UploadHost=127.0.0.1:$PWS_PORT
[WOW]
siteid=site-7
siteAuthenticationKey=864213
UploadScheme=http
UploadHost=127.0.0.1:$WOW_PORT
CFG
}

# A month of readings every ten minutes and the tries of two services, one of them out
# for a few hours each day and caught up afterwards, as SQL for the store.
month_of_history() {
    awk -v now="$(date +%s)" -v days=30 'BEGIN {
        pi = 3.14159265
        print "BEGIN;"
        for (i = days * 144; i >= 1; i--) {
            t = now - i * 600; t -= t % 600
            day = (t % 86400) / 86400.0
            tc = 11 + 6 * sin(2 * pi * (day - 0.35)) + 3 * sin(2 * pi * t / (86400 * 9))
            hpa = 1012 + 9 * sin(2 * pi * t / (86400 * 6.3))
            kmh = 9 + 7 * sin(2 * pi * t / (86400 * 2.1)) ^ 2 + 4 * sin(2 * pi * day * 3) ^ 2
            printf "INSERT OR IGNORE INTO observations(station_seconds, read_utc, station_time, dateutc, temperature_c, pressure_hpa, wind_kmh) VALUES(%d,%d,%d,%s,%.1f,%.1f,%.1f);\n", t, t + 5, t, "'\''-'\''", tc, hpa, kmh
            r = (i % 97 == 0) ? 1 : ((i % 53 == 0) ? 2 : 0)
            printf "INSERT INTO attempts(service, station_seconds, at_utc, catch_up, result, outcome, answer) VALUES(%s,%d,%d,0,%d,%s,%s);\n", "'\''WU'\''", t, t + 6, r, "'\''-'\''", "'\''success'\''"
            w = (i % 144 > 130) ? 2 : 0; cu = (i % 144 == 129) ? 1 : 0
            printf "INSERT INTO attempts(service, station_seconds, at_utc, catch_up, result, outcome, answer) VALUES(%s,%d,%d,%d,%d,%s,%s);\n", "'\''WOW'\''", t, t + 8 + cu * 300, cu, w, "'\''-'\''", "'\''{}'\''"
        }
        print "COMMIT;"
    }'
}

shot_of() {  # shot_of TITLE_REGEX FILE: the window of that title, as X has it
    local id
    wait_for 20 window_shown "$1" || fail "no window titled $1"
    id="$(xdotool search --onlyvisible --name "$1" | head -n 1)"
    sleep 1  # the last paint after the window mapped
    import -window "$id" "$root/docs/$2"
}

write_settings_for_shots
(cd "$E2E_TMP" && exec "$PROG_DIR/morvent") >"$E2E_TMP/morvent.out" 2>&1 &
app=$!
E2E_PIDS+=($app)
wait_for 20 main_window_visible || fail "window not shown"
wait_for 20 grep -q success "$E2E_TMP/morventlog.txt" || fail "no answer"
wait_for 20 grep -q "invalid station ID" "$E2E_TMP/morventlog-pwsweather.txt" ||
    fail "no answer from the PWSweather stand-in"
sleep 2  # the eraser clears the strip 1.5 s after the answer
win="$(xdotool search --onlyvisible --name '^ Morvent$' | head -n 1)"
shot_of '^ Morvent$' morvent-compact.png

# Text22 (the short answer) sits 112 px from the left and 248 px below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$win")"
menu_bar=$((HEIGHT - 280))
xdotool mousemove --window "$win" 170 $((menu_bar + 256)) click --repeat 2 --delay 80 1
sleep 1
shot_of '^ Morvent$' morvent-wide.png
xdotool mousemove --window "$win" 470 $((menu_bar + 256)) click 1  # "X": compact again

menu_item "$win" r
shot_of '^Morvent services$' morvent-services.png
xdotool key Escape
wait_for 10 window_gone '^Morvent services$' || fail "the services window stayed"

menu_item "$win" s
shot_of '^Setting$' morvent-settings.png
xdotool key Escape  # the dialog ignores it; Cancel closes
click_in "$(xdotool search --onlyvisible --name '^Setting$' | head -n 1)" 216 180
wait_for 10 window_gone '^Setting$' || fail "the settings dialog stayed"

db="$(find "$XDG_STATE_HOME" -name '*.db' | head -n 1)"
[ -n "$db" ] || fail "no history store"
month_of_history | sqlite3 -cmd ".timeout 5000" "$db"
menu_item "$win" h
wait_for 20 window_shown '^History$' || fail "no History window"
hist="$(xdotool search --onlyvisible --name '^History$' | head -n 1)"
xdotool windowmove --sync "$hist" 0 0
shot_of '^History$' morvent-history.png
# A week, through the period box: alt+p, then one down.
xdotool windowfocus --sync "$hist" 2>/dev/null || true
xdotool key alt+p Down
sleep 1
shot_of '^History$' morvent-history-week.png
kill -s TERM "$app"
wait "$app" || true

# The same window on a dark desktop.
mkdir -p "$XDG_CONFIG_HOME/qt6ct"
printf '[Appearance]\ncustom_palette=true\ncolor_scheme_path=/usr/share/qt6ct/colors/darker.conf\nstyle=Fusion\n' \
    >"$XDG_CONFIG_HOME/qt6ct/qt6ct.conf"
(cd "$E2E_TMP" && QT_QPA_PLATFORMTHEME=qt6ct exec "$PROG_DIR/morvent") >"$E2E_TMP/morvent.out" 2>&1 &
app=$!
E2E_PIDS+=($app)
wait_for 20 main_window_visible || fail "window not shown (dark)"
win="$(xdotool search --onlyvisible --name '^ Morvent$' | head -n 1)"
menu_item "$win" h
wait_for 20 window_shown '^History$' || fail "no History window (dark)"
shot_of '^History$' morvent-history-dark.png
kill -s TERM "$app"
wait "$app" || true
echo "wrote docs/morvent-{compact,wide,services,settings,history,history-week,history-dark}.png"
