#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: every installed file is there and nothing
# else, the desktop entry is valid, the icons have their sizes, the unit starts the
# installed binary headless; and the settings file of an installed program goes to the
# user's config folder when the program folder cannot be written.
set -euo pipefail
: "${MORVENT_BUILD_DIR:?}" "${CMAKE_COMMAND:?}" "${MORVENT_INSTALL_LIBDIR:?}" "${MORVENT_APPSTREAM_ID:?}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$CMAKE_COMMAND" --install "$MORVENT_BUILD_DIR" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

expected="bin/morvent
$MORVENT_INSTALL_LIBDIR/morvent/morvent-history.so
$MORVENT_INSTALL_LIBDIR/morvent/morvent-web.so
$MORVENT_INSTALL_LIBDIR/morvent/morvent-window.so
share/applications/morvent.desktop
share/doc/morvent/changelog.gz
share/doc/morvent/copyright
share/man/man1/morvent.1.gz
share/metainfo/$MORVENT_APPSTREAM_ID.metainfo.xml
share/icons/hicolor/128x128/apps/morvent.png
share/icons/hicolor/16x16/apps/morvent.png
share/icons/hicolor/32x32/apps/morvent.png
share/icons/hicolor/48x48/apps/morvent.png
share/icons/hicolor/scalable/apps/morvent.svg
share/systemd/user/morvent.service"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expected=$(echo "$expected" | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"

# The binary runs from its new place, without a display.
[ -x "$prefix/bin/morvent" ] || fail "bin/morvent is not executable"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/morvent" --version) ||
    fail "installed morvent --version failed"
[ "$version" = "Morvent 1.02" ] || fail "--version printed '$version'"

# The console program maps no Qt Gui or Widgets; the window comes from the installed
# module: a first start on the offscreen platform stores the window position.
if ldd "$prefix/bin/morvent" | grep -Eq 'libQt6(Gui|Widgets)'; then
    fail "bin/morvent links Qt Gui or Widgets: $(ldd "$prefix/bin/morvent" | grep libQt6)"
fi
mkdir -p "$work/window-run"
# Qt's own -platform option reaches the window.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/window-run" \
    XDG_RUNTIME_DIR="$work/window-run" XDG_DATA_HOME="$work/window-run/data" \
    "$prefix/bin/morvent" -platform offscreen --config "$work/window-run/morvent.cfg" \
    >"$work/window-run/out" 2>&1 &
window_pid=$!
for _ in $(seq 300); do
    grep -q '^Pos_Top=' "$work/window-run/morvent.cfg" 2>/dev/null && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
grep -q '^Pos_Top=' "$work/window-run/morvent.cfg" 2>/dev/null ||
    fail "the installed window did not start: $(cat "$work/window-run/out")"
kill "$window_pid" 2>/dev/null || true
wait "$window_pid" 2>/dev/null || true

# The desktop entry.
if ! command -v desktop-file-validate >/dev/null; then
    fail "desktop-file-validate is missing (scripts/install-deps.sh --test installs it)"
elif ! out=$(desktop-file-validate "$prefix/share/applications/morvent.desktop" 2>&1) || [ -n "$out" ]; then
    fail "desktop-file-validate: $out"
fi
desktop="$prefix/share/applications/morvent.desktop"
for line in "Exec=morvent" "Icon=morvent" "Type=Application" "Name=Morvent"; do
    grep -qx "$line" "$desktop" || fail "desktop entry lacks $line"
done

# PNG: the signature, then width and height in the IHDR chunk (bytes 16 to 23).
for size in 16 32 48 128; do
    png="$prefix/share/icons/hicolor/${size}x${size}/apps/morvent.png"
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    [ "$signature" = "89504e470d0a1a0a" ] || { fail "$png is not a PNG"; continue; }
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
    [ "$dims" = "$size $size" ] || fail "$png is $dims, not $size $size"
done
svg="$prefix/share/icons/hicolor/scalable/apps/morvent.svg"
grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$svg" || fail "$svg is no SVG"
grep -q 'viewBox="0 0 16 16"' "$svg" || fail "$svg lacks its viewBox"
grep -q '</svg>' "$svg" || fail "$svg is cut short"

# The systemd user unit.
unit="$prefix/share/systemd/user/morvent.service"
grep -qx "ExecStart=$prefix/bin/morvent --headless --config %E/morvent/morvent.cfg" "$unit" ||
    fail "unit ExecStart: $(grep ExecStart "$unit" || true)"
grep -qx "Restart=on-failure" "$unit" || fail "unit lacks Restart=on-failure"
grep -qx "WantedBy=default.target" "$unit" || fail "unit lacks WantedBy=default.target"
grep -qx "RestartPreventExitStatus=2 5" "$unit" || fail "unit restarts after status 2 or 5"
if command -v systemd-analyze >/dev/null; then
    out=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
fi
# Where the installed program keeps its settings, as an ordinary user would start it:
# the incomplete-settings line names the file it uses.
settings_file_of() { # $1 = program, $2 = home; runs as the user given by $as_user
    local home=$2 status=0 message
    message=$($as_user env -i HOME="$home" XDG_CONFIG_HOME="$home/cfg" PATH=/usr/bin:/bin \
        "$1" --headless 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 2 ] || { echo "exit status $status: $message"; return; }
    echo "$message" | sed -n 's/^morvent: incomplete settings in \(.*\): missing .*$/\1/p'
}
as_user=""
if [ "$(id -u)" -eq 0 ]; then
    if command -v setpriv >/dev/null && id nobody >/dev/null 2>&1; then
        as_user="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
    else
        echo "note: no setpriv or no user nobody: the settings-place check as a user is skipped"
        as_user="skip"
    fi
fi
if [ "$as_user" != "skip" ]; then
    chmod 755 "$work" "$prefix" "$prefix/bin"
    home="$work/home"; mkdir -p "$home"; chmod 777 "$home"
    portable="$work/portable"; mkdir -p "$portable"; cp "$prefix/bin/morvent" "$portable/"
    chmod 777 "$portable"
    # A non-root user cannot write an installed program's folder; make it so for us too.
    [ "$(id -u)" -eq 0 ] || chmod 555 "$prefix/bin"

    got=$(settings_file_of "$prefix/bin/morvent" "$home")
    [ "$got" = "$home/cfg/morvent/morvent.cfg" ] || fail "installed program uses '$got'"
    # A copy without its window module says so for a window run; console runs still work.
    status=0
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_RUNTIME_DIR="$home" \
        "$portable/morvent" -platform offscreen --config "$work/no-module.cfg" 2>&1) || status=$?
    [ "$status" -eq 1 ] || fail "a window run without its module ended with $status: $message"
    echo "$message" | grep -q "its module morvent-window.so is missing" ||
        fail "a window run without its module said: $message"
    got=$(settings_file_of "$portable/morvent" "$home")
    [ "$got" = "$portable/morvent.cfg" ] || fail "portable program uses '$got'"
    # Installed in a prefix of the user's own (~/.local): the folder can be written and an
    # earlier portable run left a file beside it; still the one file the unit names.
    chmod 777 "$prefix/bin"; : >"$prefix/bin/morvent.cfg"; chmod 666 "$prefix/bin/morvent.cfg"
    got=$(settings_file_of "$prefix/bin/morvent" "$home")
    [ "$got" = "$home/cfg/morvent/morvent.cfg" ] ||
        fail "an installed program in a writable prefix uses '$got', not the unit's file"
    rm -f "$prefix/bin/morvent.cfg"; chmod 755 "$prefix/bin"
    echo "settings place checked as ${as_user:-$(id -un)}: installed, portable, user's prefix"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "install test: every installed file checked"
