#!/usr/bin/env bash
# Installs Morvent as a Debian package on this machine: the packages building needs, a
# build without tests or benchmarks, the package, and its installation (with sudo when not
# root). Then: morvent --configure && systemctl --user enable --now morvent
#   scripts/install.sh              build and install the package
#   scripts/install.sh --root DIR   build the package and unpack it into DIR instead (a
#                                   scratch root: nothing of the system changes)
# BUILD_DIR names the build folder (default build-install/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
scratch=""
if [ "${1:-}" = "--root" ]; then
    [ -n "${2:-}" ] || { echo "usage: $0 [--root DIR]" >&2; exit 2; }
    scratch="$2"
fi
"$root/scripts/install-deps.sh"
build="${BUILD_DIR:-$root/build-install}"
BUILD_DIR="$build" "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORVENT_BUILD_TESTS=OFF -DMORVENT_BUILD_BENCH=OFF
rm -rf "$build/package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/package" >"$build/cpack.log" 2>&1 ||
    { cat "$build/cpack.log" >&2; exit 1; }
deb="$(ls "$build"/package/morvent_*.deb)"
if [ -n "$scratch" ]; then
    mkdir -p "$scratch"
    dpkg-deb -x "$deb" "$scratch"
    echo "Unpacked $deb into $scratch"
    exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "$deb"
cat <<'NEXT'
Morvent is installed. Next, as the user who will run it:
  morvent --configure                      # station ID, password, interval, folder
  systemctl --user enable --now morvent    # the service; journalctl --user -u morvent -f
On a machine nobody logs in to: sudo loginctl enable-linger $USER
NEXT
