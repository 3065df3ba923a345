# Sourced by the end-to-end tests: a private Xvfb with a trayer tray host, a scratch folder,
# and a cleanup that stops everything the test started, whatever happens.
set -euo pipefail

E2E_TMP="$(mktemp -d /tmp/morvent-e2e.XXXXXX)"
E2E_PIDS=()

e2e_cleanup() {
    local pid
    for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$E2E_TMP"
}
trap e2e_cleanup EXIT

# A failure message, with a screenshot of the X screen to look at afterwards.
fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        local shot="/tmp/$(basename "$0" .sh)-failure.png"
        import -window root "$shot" 2>/dev/null && echo "screen at the failure: $shot" >&2
    fi
    exit 1
}

# xdotool search, once more when a window went away while it walked the window tree: Xlib
# then ends xdotool on a BadWindow error, which with pipefail would end the test without a
# word, though nothing failed but the look (a window of the session went meanwhile).
# Its status otherwise: 1 when nothing matches.
find_windows() {
    local out status attempt
    for attempt in 1 2 3 4 5; do
        status=0
        out="$(xdotool search "$@" 2>"$E2E_TMP/xdotool.err")" || status=$?
        if ! grep -q 'X Error' "$E2E_TMP/xdotool.err"; then
            [ -z "$out" ] || printf '%s\n' "$out"
            return "$status"
        fi
    done
    cat "$E2E_TMP/xdotool.err" >&2
    return 1
}

# wait_for SECONDS COMMAND...: polls the command every 0.2 s until it succeeds.
wait_for() {
    local limit=$(( $1 * 5 )); shift
    local i
    for ((i = 0; i < limit; i++)); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.2
    done
    return 1
}

# Starts Xvfb on a free display number and a tray host docked at the top left corner.
start_x_with_tray() {
    # Xvfb servers started at the same moment can pick the same display number and one of
    # them dies; the lock lets one start at a time on this machine (not inherited by Xvfb).
    exec 8>/tmp/morvent-e2e-xvfb.lock
    flock -w 60 8 || fail "could not take the Xvfb start lock"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$E2E_TMP/display" 8>&- \
        >"$E2E_TMP/xvfb.log" 2>&1 &
    local xvfb=$!
    E2E_PIDS+=($xvfb)
    wait_for 20 test -s "$E2E_TMP/display" || fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$E2E_TMP/display")"
    wait_for 20 xprop -root || fail "Xvfb does not answer on $DISPLAY"
    kill -0 "$xvfb" 2>/dev/null || fail "Xvfb ended: $(tail -n 3 "$E2E_TMP/xvfb.log")"
    exec 8>&-
    if [ -n "${E2E_WINDOW_MANAGER:-}" ]; then start_window_manager; fi
    # A desktop without a notification area.
    if [ -n "${E2E_NO_TRAY:-}" ]; then return 0; fi
    # On a loaded machine a client's first connection to a new server can be refused
    # (trayer: "cannot open display" while the screen answers): tried up to three times.
    local try
    for try in 1 2 3; do
        trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel \
            --height 24 --SetDockType true --expand false --transparent false \
            >"$E2E_TMP/trayer.log" 2>&1 &
        local trayer=$!
        E2E_PIDS+=($trayer)
        wait_for 20 tray_host_up_or_gone "$trayer" || true
        tray_host_up && return 0
        kill -0 "$trayer" 2>/dev/null && break  # running, yet no window: no second try helps
        sleep "0.$((try * 3))"  # a refusal passes: the next try a moment later
    done
    fail "trayer did not start: $(tail -n 3 "$E2E_TMP/trayer.log")"
}
tray_host_up() { find_windows --class trayer | grep -q .; }
tray_host_up_or_gone() { tray_host_up || ! kill -0 "$1" 2>/dev/null; }

# Starts the window manager named in E2E_WINDOW_MANAGER (openbox) and waits until it
# manages the screen.
start_window_manager() {
    "$E2E_WINDOW_MANAGER" --sm-disable >"$E2E_TMP/wm.log" 2>&1 &
    E2E_PIDS+=($!)
    wait_for 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' ||
        fail "$E2E_WINDOW_MANAGER did not start"
}

# start_extra_server NAME [ARGS...]: one more local server standing in for another service;
# sets NAME_PORT and NAME_LOG.
start_extra_server() {
    local name="$1"
    shift
    : >"$E2E_TMP/$name.log"
    "$MORVENT_TEST_SERVER" --port-file "$E2E_TMP/$name.port" --log "$E2E_TMP/$name.log" "$@" \
        >"$E2E_TMP/$name.out" 2>&1 &
    E2E_PIDS+=($!)
    wait_for 20 test -s "$E2E_TMP/$name.port" || fail "test server $name did not start"
    printf -v "${name}_PORT" '%s' "$(cat "$E2E_TMP/$name.port")"
    printf -v "${name}_LOG" '%s' "$E2E_TMP/$name.log"
}

# Starts the local HTTP server; sets SERVER_PORT and SERVER_LOG.
start_test_server() {
    SERVER_LOG="$E2E_TMP/requests.log"
    : >"$SERVER_LOG"
    "$MORVENT_TEST_SERVER" --port-file "$E2E_TMP/port" --log "$SERVER_LOG" "$@" \
        >"$E2E_TMP/server.out" 2>&1 &
    E2E_PIDS+=($!)
    wait_for 20 test -s "$E2E_TMP/port" || fail "test server did not start"
    SERVER_PORT="$(cat "$E2E_TMP/port")"
}

# Copies the built program into its own folder, so its settings file lands there.
install_program() {
    PROG_DIR="$E2E_TMP/prog"
    mkdir -p "$PROG_DIR"
    cp "$MORVENT_BIN" "$(dirname "$MORVENT_BIN")/morvent-window.so" \
        "$(dirname "$MORVENT_BIN")/morvent-history.so" "$PROG_DIR/"
    SETTINGS="$PROG_DIR/morvent.cfg"
    export XDG_DATA_HOME="$E2E_TMP/data-home"
    export XDG_CONFIG_HOME="$E2E_TMP/config-home"
    export XDG_STATE_HOME="$E2E_TMP/state-home"
    export XDG_RUNTIME_DIR="$E2E_TMP/runtime"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=xcb
}

write_currdat() {
    mkdir -p "$1"
    printf '\r\n[time]\r\nlast_actualisation="3482476800"\r\n\r\n[wind_direction]\r\ndeg="225"\r\nname="SW"\r\n\r\n[wind_speed]\r\nmph="4.5"\r\nkmh="7.2"\r\n\r\n[outdoor_humidity]\r\npercent="81"\r\n\r\n[outdoor_temperature]\r\ndeg_F="70.7"\r\ndeg_C="21.5"\r\n\r\n[rain_1h]\r\ninch="0.01"\r\nmm="0.3"\r\n\r\n[rain_24h]\r\ninch="0.12"\r\nmm="3.0"\r\n\r\n[pressure_relative]\r\ninHg="29.92"\r\nhpa="1013.2"\r\n\r\n[dewpoint]\r\ndeg_F="64.6"\r\ndeg_C="18.1"\r\n' >"$1/currdat.lst"
}

EXPECTED_QUERY_TAIL='&dateutc=2010-05-10%2010%3A40%3A00&winddir=225&windspeedmph=4.5&humidity=81&tempf=70.7&rainin=0.01&dailyrainin=0.12&baromin=29.92&dewptf=64.6&softwaretype=Morvent_1.02&action=updateraw'

# write_settings ID PASSWORD INTERVAL AUTOSENDING [FOLDER]: a complete settings file that
# sends to the local server, the window at a known place (the station folder by default).
# Written by hand with the password in the clear, so for its owner only, as one should.
write_settings() {
    (umask 077 && : >"$SETTINGS")
    cat >"$SETTINGS" <<CFG
[WUnderground]
ID=$1
PASSWORD=$2
[Morvent]
TInterval=$3
AutoSending=$4
Pathcurrdat=${5:-$E2E_TMP/station}
UploadScheme=http
UploadHost=127.0.0.1:$SERVER_PORT
Pos_Top=3000
Pos_Left=4500
CFG
}

# start_program [ARGS...]: the program in the background, from a current folder of its own
# (where its reply file lands); its output in morvent.out, its process id in app.
# On a loaded machine a client's connection to the X server can be refused now and then
# while the server answers others (trayer's too, above): a start that ends at once saying
# there is no desktop, while the server answers, is made again, up to three times.
start_program() {
    mkdir -p "$E2E_TMP/cwd"
    local try
    for try in 1 2 3; do
        (cd "$E2E_TMP/cwd" && exec "$PROG_DIR/morvent" "$@") >"$E2E_TMP/morvent.out" 2>&1 &
        app=$!
        E2E_PIDS+=($app)
        wait_for 10 program_connected_or_ended "$app" || true
        kill -0 "$app" 2>/dev/null && return 0
        grep -q 'no desktop session' "$E2E_TMP/morvent.out" && xprop -root >/dev/null 2>&1 ||
            return 0
        echo "the program's start found no X connection while the server answers; again" >&2
    done
}
# A window of the program is on the server (it connected), or the program ended.
program_connected_or_ended() {
    ! kill -0 "$1" 2>/dev/null || find_windows --pid "$1" | grep -q .
}

# window_shown TITLE_REGEX: a visible top-level window has that title.
window_shown() { find_windows --onlyvisible --name "$1" | grep -q .; }
window_gone() { ! window_shown "$1"; }
main_window_visible() { window_shown '^ Morvent$'; }

# focus_window TITLE_REGEX: waits for the window, puts the pointer and the keyboard focus
# on it (there is no window manager to do that) and prints its id.
focus_window() {
    wait_for 20 window_shown "$1" || fail "no window titled $1"
    local id
    id="$(find_windows --onlyvisible --name "$1" | head -n 1)"
    eval "$(xdotool getwindowgeometry --shell "$id")"
    xdotool mousemove --window "$id" $((WIDTH / 2)) $((HEIGHT / 2))
    xdotool windowfocus --sync "$id" || true
    echo "$id"
}

# The tray icon's own window, docked in the tray host: the program's small window there.
tray_icon_window() {
    local id
    for id in $(find_windows --onlyvisible --class '^morvent$'); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        if [ "$WIDTH" -le 48 ] && [ "$HEIGHT" -le 48 ]; then
            echo "$id"
            return 0
        fi
    done
    return 1
}
# click_tray_icon BUTTON [X Y]: a click on the tray icon, found by its window; the point in
# it defaults to its middle.
click_tray_icon() {
    local icon
    icon="$(wait_for 20 tray_icon_window && tray_icon_window)" || fail "no tray icon window"
    xdotool mousemove --window "$icon" "${2:-8}" "${3:-8}" click "$1"
}

# menu_item WINDOW KEY: the menu bar item of that mnemonic (alt+KEY), the window focused
# first: by the item, not by where it is drawn.
menu_item() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT / 2))
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key "alt+$2"
}

# open_settings: once the main window shows, "&Setting" from its menu bar; sets main and
# dialog to the two windows.
open_settings() {
    wait_for 20 main_window_visible || fail "main window not shown"
    main="$(find_windows --onlyvisible --name '^ Morvent$' | head -n 1)"
    menu_item "$main" s  # "&Setting"
    wait_for 20 window_shown '^Setting$' || fail "\"Setting\" did not open the dialog"
    dialog="$(find_windows --onlyvisible --name '^Setting$' | head -n 1)"
}

# A popup menu of the program is open (the tray icon's menu).
popup_menu_shown() {
    local id
    for id in $(find_windows --onlyvisible --class '^morvent$'); do
        xprop -id "$id" _NET_WM_WINDOW_TYPE | grep -q -e POPUP_MENU -e OVERRIDE && return 0
    done
    return 1
}

# click_in WINDOW X Y: a click at a point of the window's client area. X delivers the
# events in order, so what is typed afterwards reaches the box clicked here.
click_in() { xdotool mousemove --window "$1" "$2" "$3" click 1; }
# type_into WINDOW X Y TEXT: replaces the text of the box at that point.
type_into() {
    click_in "$1" "$2" "$3"
    xdotool key ctrl+a BackSpace
    xdotool type --delay 20 "$4"
}
# click_until WINDOW X Y COMMAND...: clicks until the command succeeds (10 tries, 3 s each).
# For a button that a busy program may enable only after the click arrived: a click on it
# while disabled does nothing, and once it has acted its window is blocked by what it opened.
click_until() {
    local window="$1" x="$2" y="$3" try
    shift 3
    for try in 1 2 3 4 5 6 7 8 9 10; do
        click_in "$window" "$x" "$y"
        if wait_for 3 "$@"; then return 0; fi
    done
    return 1
}

# The usual start of a test: X with a tray host, the local server, the program in its own
# folder and a station file.
start_session() {
    start_x_with_tray
    start_test_server
    install_program
    write_currdat "$E2E_TMP/station"
}
