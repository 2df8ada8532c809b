#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Extra arguments go to ctest
# (for example: scripts/test.sh -L process).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install.sh"
"$root/scripts/build.sh"
build="${ZO_BUILD_DIR:-$root/build}"
jobs=$(nproc 2>/dev/null || echo 2)
cd "$build"
ctest --output-on-failure --parallel "$jobs" "$@"
