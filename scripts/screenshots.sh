#!/usr/bin/env bash
# Photographs each page of the widget gallery on a virtual screen, for a person to look at:
# build/artefacts/widgets-<page>.png. Usage: scripts/screenshots.sh [page...] (default: every
# page). Needs xvfb-run and ImageMagick's import; builds the gallery first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZO_BUILD_DIR:-$root/build}"
cmake --build "$build" --target widget_gallery -j3 >/dev/null
gallery="$build/tests/support/widget_gallery"
out="$build/artefacts"
mkdir -p "$out"

pages=("$@")
[ ${#pages[@]} -gt 0 ] || pages=(base)

for page in "${pages[@]}"; do
  shot="$out/widgets-$page.png"
  xvfb-run -a -s "-screen 0 1920x1080x24" bash -c '
    "$1" "$2" & pid=$!
    sleep 3
    kill -0 "$pid" || exit 1
    import -window root "$3"
    kill "$pid"
    wait "$pid" 2>/dev/null || true' _ "$gallery" "$page" "$shot"
  echo "$shot"
done
