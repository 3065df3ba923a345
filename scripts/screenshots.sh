#!/usr/bin/env bash
# Screenshots of the main window in both layouts, under a private Xvfb with a tray host:
# docs/morvent-compact.png and docs/morvent-wide.png. Needs a build (scripts/build.sh).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
export MORVENT_BIN="$build/src/app/morvent"
export MORVENT_TEST_SERVER="$build/tests/support/morvent_test_server"
source "$root/tests/e2e/x_session.sh"
start_session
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
CFG
(cd "$E2E_TMP" && exec "$PROG_DIR/morvent") >/dev/null 2>&1 &
E2E_PIDS+=($!)
wait_for 20 main_window_visible || fail "window not shown"
wait_for 20 grep -q success "$E2E_TMP/morventlog.txt" || fail "no answer"
sleep 2  # the eraser clears the strip 1.5 s after the answer
win="$(xdotool search --onlyvisible --name '^ Morvent$' | head -n 1)"
import -window "$win" "$root/docs/morvent-compact.png"

# Text22 (the short answer) sits 112 px from the left and 248 px below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$win")"
menu_bar=$((HEIGHT - 280))
xdotool mousemove --window "$win" 170 $((menu_bar + 256)) click --repeat 2 --delay 80 1
sleep 1
import -window "$win" "$root/docs/morvent-wide.png"
echo "wrote docs/morvent-compact.png and docs/morvent-wide.png"
