#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Arguments go to the program, so a
# file named here is opened:  scripts/run.sh ~/scans/negative.tif
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install.sh"
"$root/scripts/build.sh" --target sarnel-zoze-dazaruvor
build="${ZO_BUILD_DIR:-$root/build}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop session: run inside a virtual X server so the program still starts.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/application/sarnel-zoze-dazaruvor" "$@"
fi
exec "$build/application/sarnel-zoze-dazaruvor" "$@"
