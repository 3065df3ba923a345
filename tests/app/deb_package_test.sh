#!/usr/bin/env bash
# The Debian package: cpack -G DEB builds it, lintian, man and appstreamcli check it;
# then, as root, apt-get installs it offline (every dependency must already be
# installed), the installed morvent answers --version, sends once to a local server and
# is configured as root, and apt-get removes it again, also when a check fails.
# Skipped (77) when apt-get, dpkg or cpack is missing; not root, it ends after the checks.
set -euo pipefail
: "${MORVENT_BUILD_DIR:?}" "${MORVENT_TEST_SERVER:?}" "${MORVENT_FIXTURES_DIR:?}"
CPACK_COMMAND=${CPACK_COMMAND:-cpack}

skip() { echo "SKIP: $*"; exit 77; }
for tool in apt-get dpkg dpkg-deb dpkg-query "$CPACK_COMMAND"; do
    command -v "$tool" >/dev/null || skip "$tool is not available"
done
# One package test at a time on this machine (two builds may test at once).
if command -v flock >/dev/null; then
    exec 9>"/tmp/morvent-deb-package-test-$(id -u).lock"
    flock -w 180 9 || skip "another package test held the lock for 3 minutes"
fi

work=$(mktemp -d)
installed=0
server_pid=""
cleanup() {
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
    if [ "$installed" -eq 1 ]; then
        apt-get remove -y -qq morvent >/dev/null 2>&1 || dpkg --remove morvent >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
die() { echo "FAIL: $*"; exit 1; }

# Debian's runtime packages must be there: the install below downloads nothing.
depends_on="libqt6core6 libqt6network6 libqt6gui6 libqt6widgets6 libqt6charts6 qt6-qpa-plugins libsodium23 libsqlite3-0 libmosquitto1"
for p in $depends_on; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
        die "dependency $p is not installed (scripts/install-deps.sh installs it)"
done

"$CPACK_COMMAND" -G DEB --config "$MORVENT_BUILD_DIR/CPackConfig.cmake" -B "$work/pkg" \
    >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; die "cpack -G DEB"; }
debs=("$work"/pkg/morvent_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "no single morvent_*.deb in $work/pkg"
deb=${debs[0]}

[ "$(dpkg-deb -f "$deb" Package)" = "morvent" ] || die "package name is not morvent"
[ "$(dpkg-deb -f "$deb" Version)" = "1.02" ] || die "version is $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for p in $depends_on; do
    echo "$depends" | grep -q "\b$p\b" || die "Depends lacks $p: $depends"
done
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/morvent ./usr/share/applications/morvent.desktop \
         ./usr/share/icons/hicolor/48x48/apps/morvent.png \
         ./usr/share/icons/hicolor/scalable/apps/morvent.svg \
         ./usr/share/systemd/user/morvent.service; do
    echo "$contents" | grep -q " $f\$" || die "package lacks $f"
done
echo "$contents" | grep -Eq " ./usr/lib/([^/]+/)?morvent/morvent-window.so\$" ||
    die "package lacks the window module"
echo "$contents" | grep -Eq " ./usr/lib/([^/]+/)?morvent/morvent-history.so\$" ||
    die "package lacks the history module"
echo "$contents" | grep -Eq " ./usr/lib/([^/]+/)?morvent/morvent-web.so\$" ||
    die "package lacks the status page's module"
for f in ./usr/share/man/man1/morvent.1.gz ./usr/share/doc/morvent/copyright \
         ./usr/share/doc/morvent/changelog.gz; do
    echo "$contents" | grep -q " $f\$" || die "package lacks $f"
done
echo "$contents" | grep -Eq " ./usr/share/metainfo/[a-z0-9.]+\.metainfo\.xml\$" ||
    die "package lacks its AppStream metadata"
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-wayland" ] ||
    die "Recommends is '$(dpkg-deb -f "$deb" Recommends)', not qt6-wayland"

# Debian's own checks: lintian without errors or warnings, the manual page as man reads
# it, the AppStream metadata as appstreamcli validates it.
for tool in lintian man appstreamcli; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh --test installs it)"
done
lintian_status=0
lintian --tag-display-limit 0 "$deb" >"$work/lintian.out" 2>"$work/lintian.err" || lintian_status=$?
cat "$work/lintian.out"
[ "$lintian_status" -le 1 ] || die "lintian did not run (status $lintian_status): $(cat "$work/lintian.err")"
! grep -Eq '^[EW]: ' "$work/lintian.out" || die "lintian reports errors or warnings"
mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$work/unpacked/usr/share/man/man1/morvent.1.gz" 2>&1 >/dev/null) ||
    die "man -l failed: $man_warnings"
[ -z "$man_warnings" ] || die "man -l warns: $man_warnings"
page=$(MANWIDTH=80 man -l "$work/unpacked/usr/share/man/man1/morvent.1.gz" 2>/dev/null)
for section in NAME SYNOPSIS OPTIONS "EXIT STATUS" FILES SETTINGS EXAMPLES; do
    echo "$page" | grep -q "^$section\$" || die "the manual page lacks $section"
done
appstreamcli validate --no-net "$work"/unpacked/usr/share/metainfo/*.metainfo.xml \
    >"$work/appstream.out" 2>&1 || { cat "$work/appstream.out"; die "appstreamcli validate"; }

if [ "$(id -u)" -ne 0 ]; then
    echo "deb package test: built and checked; installing it needs root, left out"
    exit 0
fi
if dpkg-query -W -f='${Status}' morvent 2>/dev/null | grep -q "install ok installed"; then
    skip "a morvent package is installed already; it is left alone"
fi

# Offline: this apt-get knows no package source, so it has nowhere to download from (its
# --no-download would refuse the local file itself); a missing dependency fails here.
mkdir "$work/no-sources.d"; : >"$work/no-sources.list"
apt-get install -y -qq --no-install-recommends \
    -o Dir::Etc::SourceList="$work/no-sources.list" -o Dir::Etc::SourceParts="$work/no-sources.d" \
    "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; installed=1; die "apt-get install"; }
installed=1
dpkg-query -W -f='${Status}' morvent | grep -q "install ok installed" || die "morvent not installed"
[ "$(man -w morvent)" = /usr/share/man/man1/morvent.1.gz ] || die "man morvent finds '$(man -w morvent)'"
grep -qx "ExecStart=/usr/bin/morvent --headless --config %E/morvent/morvent.cfg" \
    /usr/share/systemd/user/morvent.service || die "installed unit names another binary"

no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u http_proxy -u https_proxy
            -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY)
version=$("${no_display[@]}" /usr/bin/morvent --version) || die "morvent --version failed"
[ "$version" = "Morvent 1.02" ] || die "--version printed '$version'"

"$MORVENT_TEST_SERVER" --port-file "$work/port" --log "$work/requests" --max-seconds 60 &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || die "the test server did not start"
port=$(cat "$work/port")
mkdir -p "$work/run"
cat >"$work/morvent.cfg" <<CFG
[WUnderground]
ID=IDEBTEST1
PASSWORD=deb-plain-pw
[Morvent]
TInterval=10
Pathcurrdat=$MORVENT_FIXTURES_DIR
UploadHost=127.0.0.1:$port
UploadScheme=http
CFG
status=0
(cd "$work/run" && HOME="$work" XDG_DATA_HOME="$work/data" XDG_STATE_HOME="$work/state" \
    "${no_display[@]}" /usr/bin/morvent --once --headless --config "$work/morvent.cfg") \
    >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || die "morvent --once exited $status"
grep -q "Z result: accepted$" "$work/out" || die "no accepted result line"
# An installed program keeps its reply file in the user's state folder, not where it ran.
[ "$(cat "$work/state/morvent/morventlog.txt" 2>/dev/null)" = "success" ] ||
    die "no reply file in \$XDG_STATE_HOME/morvent"
[ -z "$(ls -A "$work/run")" ] || die "files left in the current directory: $(ls -A "$work/run")"

# As root, --configure of the installed program writes under $XDG_CONFIG_HOME, never
# beside /usr/bin/morvent (which root could write).
mkdir -p "$work/station"
cp "$MORVENT_FIXTURES_DIR/currdat.lst" "$work/station/"
printf 'IROOT1\nroot-pw\n10\n%s\n\ny\n' "$work/station" |
    HOME="$work/roothome" XDG_CONFIG_HOME="$work/rootcfg" XDG_DATA_HOME="$work/data" \
    "${no_display[@]}" /usr/bin/morvent --configure >"$work/configure.out" 2>&1 ||
    { cat "$work/configure.out"; die "morvent --configure as root failed"; }
[ ! -e /usr/bin/morvent.cfg ] || { rm -f /usr/bin/morvent.cfg; die "--configure wrote /usr/bin/morvent.cfg"; }
grep -qx "ID=IROOT1" "$work/rootcfg/morvent/morvent.cfg" 2>/dev/null ||
    die "--configure as root did not write \$XDG_CONFIG_HOME/morvent/morvent.cfg: $(cat "$work/configure.out")"
grep -q "deb-plain-pw" "$work/out" && die "the password was printed"
grep -q "^/weatherstation/updateweatherstation.php?ID=IDEBTEST1&PASSWORD=deb-plain-pw&" \
    "$work/requests" || die "the server got no upload request: $(cat "$work/requests")"

apt-get remove -y -qq morvent >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; die "apt-get remove"; }
installed=0
dpkg-query -W -f='${Status}' morvent 2>/dev/null | grep -q "install ok installed" &&
    die "morvent still installed"
[ ! -e /usr/bin/morvent ] || die "/usr/bin/morvent still there"
echo "deb package test: built, installed, ran, removed"
