#!/usr/bin/env bash
# Installs what is missing, builds VEXLO and starts it in its own folder, beside asm8086.xml
# (and a vexlo2.ini, when one is put there; otherwise the user's settings are used).
set -euo pipefail
cd "$(dirname "$0")"
extra=()
[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || extra=(xvfb xauth)
scripts/install-deps.sh "${extra[@]}"
scripts/build.sh build
cd build/src/app
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./vexlo
fi
echo "No display found: starting VEXLO under Xvfb."
exec xvfb-run -a -s "-screen 0 1600x1000x24" ./vexlo
