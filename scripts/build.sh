#!/usr/bin/env bash
# Configures (once) and builds the whole project into build/ with Ninja and ccache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZO_BUILD_DIR:-$root/build}"
jobs=${ZO_BUILD_JOBS:-$(nproc 2>/dev/null || echo 2)}
# Paths below the checkout count relative for ccache, so a fresh clone in another folder (as CI
# makes) reuses what an earlier build compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${ZO_BUILD_TYPE:-Release}"
fi
cmake --build "$build" --parallel "$jobs" "$@"
