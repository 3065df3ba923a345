#!/usr/bin/env bash
# The status page of a real `morvent --headless` in headless Chromium: the DOM it builds
# holds the values, the services and the SVG history; screenshots at phone width and at
# 1024x768, light and dark, land in $SCREENS to be looked at. 77: no Chromium here.
set -euo pipefail
command -v chromium >/dev/null || { echo "chromium not installed"; exit 77; }
command -v convert >/dev/null || { echo "imagemagick not installed"; exit 77; }

tmp="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; [ -f "$tmp/morvent.log" ] && cat "$tmp/morvent.log"; exit 1; }

# Waits (at most $2 tenths of a second) for the command in $1 to succeed.
wait_for() {
    local i
    for ((i = 0; i < $2; i++)); do
        if eval "$1"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# A server that accepts every upload, and a free port for the page (a second server's,
# closed again).
"$MORVENT_TEST_SERVER" --port-file "$tmp/wu.port" --log "$tmp/wu.log" --max-seconds 200 &
pids+=($!)
"$MORVENT_TEST_SERVER" --port-file "$tmp/free.port" --log "$tmp/free.log" --max-seconds 200 &
probe=$!
wait_for '[ -s "$tmp/wu.port" ] && [ -s "$tmp/free.port" ]' 100 || fail "test servers did not start"
kill "$probe"; wait "$probe" 2>/dev/null || true
port="$(cat "$tmp/free.port")"
wu="$(cat "$tmp/wu.port")"

mkdir -p "$tmp/station" "$tmp/home" "$tmp/state/morvent"
cat > "$tmp/morvent.cfg" <<CFG
[WUnderground]
ID=IGARDEN12
PASSWORD=Hunter2-Garden
[Morvent]
TInterval=10
Pathcurrdat=$tmp/station
AutoSending=1
UploadHost=127.0.0.1:$wu
UploadScheme=http
[PWSweather]
ID=PWS7
PASSWORD=Pws-Secret9
UploadHost=127.0.0.1:9
UploadScheme=http
[Web]
Listen=127.0.0.1:$port
CFG
chmod 600 "$tmp/morvent.cfg"
"$SEED" "$tmp/morvent.cfg" "$tmp/state/morvent" "$tmp/station" || fail "history not seeded"

# In its own folder: a portable run writes its reply file where it runs.
(cd "$tmp" && exec env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" XDG_STATE_HOME="$tmp/state" \
    XDG_DATA_HOME="$tmp/home/data" XDG_RUNTIME_DIR="$tmp" \
    "$MORVENT_BIN" --headless --config "$tmp/morvent.cfg") > "$tmp/morvent.log" 2>&1 &
pids+=($!)
url="http://127.0.0.1:$port/"
wait_for 'grep -q "status page on" "$tmp/morvent.log"' 150 || fail "the page did not start"
# The first due tick sends; the page then shows both services' states.
wait_for 'curl -s "${url}api/status" | grep -q "\"state\":\"accepted\""' 300 || fail "no acceptance"
wait_for 'curl -s "${url}api/status" | grep -q "\"name\":\"PWSweather\",\"since\":\"[0-9]"' 300 ||
    wait_for 'curl -s "${url}api/status" | grep -q "PWSweather: Failing"' 300 || fail "PWSweather not tried"

profile=0
browser() {
    profile=$((profile + 1))
    local flags=(--headless --disable-gpu --no-first-run --disable-background-networking
                 --disable-component-update --disable-sync --hide-scrollbars
                 --user-data-dir="$tmp/profile$profile")
    [ "$(id -u)" -eq 0 ] && flags+=(--no-sandbox)
    timeout 60 chromium "${flags[@]}" "$@" 2>>"$tmp/chromium.log"
}

browser --dump-dom "$url" > "$tmp/dom.html" || fail "chromium --dump-dom failed"
for part in 'Weather station' 'Temperature' '°C' 'hPa' '<strong>WU</strong>: Last upload accepted at' \
            '<strong>PWSweather</strong>: Failing since' 'Not set up: WOW, Windy' '<svg' 'class="line t"' 'class="line p"' 'class="try ok' \
            'aria-current="page"'; do
    grep -qF "$part" "$tmp/dom.html" || fail "the page lacks $part"
done
grep -q '<script' "$tmp/dom.html" && fail "the page holds a script"

mkdir -p "$SCREENS"
for size in 390,844 1024,768; do
    for scheme in light dark; do
        shot="$SCREENS/page-${size/,/x}-$scheme.png"
        rm -f "$shot"
        extra=()
        [ "$scheme" = dark ] && extra+=(--force-dark-mode --blink-settings=preferredColorScheme=0)
        browser "${extra[@]}" --window-size="$size" --screenshot="$shot" "$url" >/dev/null ||
            fail "no screenshot $shot"
        [ -s "$shot" ] || fail "empty screenshot $shot"
        # The page's background, a corner away from any text: light or dark as asked.
        level="$(convert "$shot" -format '%[fx:int(255*p{2,2}.intensity)]' info:)"
        if [ "$scheme" = dark ]; then [ "$level" -lt 60 ] || fail "$shot is not dark ($level)"
        else [ "$level" -gt 200 ] || fail "$shot is not light ($level)"; fi
        echo "screenshot $shot (background $level)"
    done
done
echo "PASS"
