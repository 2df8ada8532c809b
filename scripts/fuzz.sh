#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/: scripts/fuzz.sh [seconds-per-target] [target ...]
# (default 60 s, every target). Builds them with clang in build-fuzz/ (ZO_FUZZ_BUILD_DIR), writes
# the seed files, then runs each target in turn on its corpus (build-fuzz/fuzz/corpus/<target>,
# kept between runs) with a memory limit and a time-out per input, and prints per target the
# inputs run, the coverage reached and the findings (crash-, timeout-, oom- and leak- files in
# build-fuzz/fuzz/findings/<target>/). Extra libFuzzer flags come from ZO_FUZZ_ARGS.
# Exit status 1 when any run found something. Not a test: CI does not run it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${ZO_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-60}"
shift || true

if [ ! -f "$build/build.ninja" ]; then
  CXX="${CXX:-clang++}" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZO_BUILD_FUZZERS=ON -DZO_BUILD_BENCH=OFF >/dev/null
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$root"/fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" _fuzzer.cpp)
    targets+=("$name")
  done
fi
cmake --build "$build" --parallel "${ZO_BUILD_JOBS:-3}" --target zo_fuzz_seeds "${targets[@]/#/zo_fuzz_}"

out="$build/fuzz"
rm -rf "$out/seeds"
QT_QPA_PLATFORM=offscreen "$out/zo_fuzz_seeds" "$out/seeds"

status=0
printf '%-16s %12s %8s %8s  %s\n' target runs cov features findings
for name in "${targets[@]}"; do
  corpus="$out/corpus/$name"
  findings="$out/findings/$name"
  log="$out/logs/$name.log"
  mkdir -p "$corpus" "$findings" "$out/logs"
  stamp="$out/logs/$name.start"
  touch "$stamp"
  before=$(find "$findings" -type f | wc -l)
  rc=0
  # shellcheck disable=SC2086
  "$out/zo_fuzz_$name" "$corpus" "$out/seeds/$name" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 ${ZO_FUZZ_ARGS:-} >"$log" 2>&1 || rc=$?
  # The final statistics; in fork mode (-fork= in ZO_FUZZ_ARGS) the last status line instead.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  [ -n "$runs" ] || runs=$(sed -n 's/^#\([0-9]*\)[: \t].*/\1/p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
  after=$(find "$findings" -type f | wc -l)
  found=$((after - before))
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    status=1
    what="$found new (exit $rc): $(find "$findings" -type f -newer "$stamp" -printf '%f ' 2>/dev/null | head -c 200) see $log"
  else
    what=none
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$what"
done
exit $status
