#!/usr/bin/env bash
# Installs what is missing, builds Morvent and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" -DMORVENT_BUILD_TESTS=OFF -DMORVENT_BUILD_BENCH=OFF
# Without a desktop session the program itself says to run --headless or --once (status 2).
exec "${BUILD_DIR:-$root/build}/src/app/morvent" "$@"
