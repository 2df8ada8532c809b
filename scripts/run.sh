#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Arguments go to the program, so a
# file named here is opened:  scripts/run.sh ~/scans/negative.tif
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install.sh"
"$root/scripts/build.sh" --target sarnel-zoze-dazaruvor
build="${ZO_BUILD_DIR:-$root/build}"
# Large images are fresh allocations of tens of megabytes; backing them with transparent huge
# pages saves tens of thousands of page faults per image (on some virtual machines that is most
# of a load's time). Only a hint to glibc's malloc: contents and results are the same.
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  # No desktop session: run inside a virtual X server so the program still starts.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$build/application/sarnel-zoze-dazaruvor" "$@"
fi
exec "$build/application/sarnel-zoze-dazaruvor" "$@"
