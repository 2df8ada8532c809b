#!/usr/bin/env bash
# Configures (once) and builds the whole project into build/ with Ninja and ccache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZO_BUILD_DIR:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ZO_BUILD_TYPE:-Release}"
fi
cmake --build "$build" --parallel "$jobs" "$@"
