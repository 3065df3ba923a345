#!/usr/bin/env bash
# scripts/install.sh from a clean copy of the tree, into a scratch root: it builds without
# tests, makes the package and unpacks it; the program, its module and the unit are there,
# the program starts from there and the unit runs it on the user's XDG settings file.
set -euo pipefail
work="$(mktemp -d /tmp/morvent-install-script.XXXXXX)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
source_root="$(cd "$(dirname "$0")/../.." && pwd)"
# A clean tree: the files git holds, as they are, nothing a build left behind.
git -C "$source_root" rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
mkdir -p "$work/tree"
(cd "$source_root" && git ls-files -z | tar --null -T - -cf -) | tar -xf - -C "$work/tree"
scratch="$work/root"
BUILD_DIR="$work/build" "$work/tree/scripts/install.sh" --root "$scratch" >"$work/install.log" 2>&1 ||
    { tail -n 30 "$work/install.log"; fail "scripts/install.sh --root failed"; }
[ ! -e "$work/build/tests" ] || fail "the install build made the tests"
[ -x "$scratch/usr/bin/morvent" ] || fail "no usr/bin/morvent in the package"
ls "$scratch"/usr/lib/*/morvent/morvent-window.so >/dev/null 2>&1 ||
    ls "$scratch"/usr/lib/morvent/morvent-window.so >/dev/null 2>&1 || fail "no window module"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$scratch/usr/bin/morvent" --version) ||
    fail "the unpacked program does not start"
[ "$version" = "Morvent 1.02" ] || fail "version: $version"
unit="$scratch/usr/share/systemd/user/morvent.service"
grep -qx "ExecStart=/usr/bin/morvent --headless --config %E/morvent/morvent.cfg" "$unit" ||
    fail "the unit runs: $(grep ExecStart "$unit")"
if command -v systemd-analyze >/dev/null && systemd-analyze --help 2>/dev/null | grep -q verify; then
    sed "s|/usr/bin/morvent|$scratch/usr/bin/morvent|" "$unit" >"$work/morvent.service"
    systemd-analyze --user verify "$work/morvent.service" >"$work/verify.log" 2>&1 ||
        grep -qv "morvent.service" "$work/verify.log" ||
        fail "systemd-analyze verify: $(cat "$work/verify.log")"
fi
# The installed program's settings file is the one the unit names.
home="$work/home"; mkdir -p "$home"
message=$(env -i HOME="$home" PATH=/usr/bin:/bin "$scratch/usr/bin/morvent" --headless 2>&1) && status=0 || status=$?
[ "$status" -eq 2 ] || fail "headless without settings ended with $status: $message"
echo "$message" | grep -q "incomplete settings in $home/.config/morvent/morvent.cfg" ||
    fail "the installed program does not use the unit's file: $message"
echo "install_script_test passed"
