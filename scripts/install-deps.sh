#!/usr/bin/env bash
# Installs the Debian packages Morvent needs, when missing. Idempotent.
#   install-deps.sh         what building and running need
#   install-deps.sh --test  also what the tests need (Xvfb, tray host, window manager,
#                           xdotool, xclip, openssl, clang with libFuzzer, lintian,
#                           appstream, man-db, the MQTT broker and client, direwolf,
#                           promtool, chromium)
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins libsodium-dev libsqlite3-dev
          libmosquitto-dev
          qt6-httpserver-dev qt6-websockets-dev  # the status page's module (QtHttpServer needs WebSockets)
          qt6-charts-dev libqt6opengl6-dev libgl-dev fonts-liberation fonts-dejavu-core)
if [ "${1:-}" = "--test" ]; then
    packages+=(libgtest-dev libbenchmark-dev xvfb xauth trayer openbox xdotool xclip x11-utils openssl
               imagemagick procps desktop-file-utils bc
               sqlite3 qt6ct  # scripts/screenshots.sh: a month of history, a dark desktop
               prometheus chromium  # promtool checks /metrics; the page in a headless browser
               mosquitto  # a real broker for the MQTT tests, started by them on 127.0.0.1
               mosquitto-clients  # mosquitto_sub, which reads the discovery configs back
               direwolf  # decode_aprs, which reads the CWOP packets back
               lintian appstream man-db  # the package test
               clang-14 libclang-rt-14-dev)  # clang and its libFuzzer, for fuzz.sh
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
