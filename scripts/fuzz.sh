#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/: scripts/fuzz.sh [seconds-per-target] [target ...]
# (default 60 s, every target). Builds them with clang in build-fuzz/ (ZO_FUZZ_BUILD_DIR), writes
# the seed files, then runs each target on its corpus (build-fuzz/fuzz/corpus/<target>, kept
# between runs) with a memory limit and a time-out per input, ZO_FUZZ_JOBS targets at once
# (default 1, one after the other), and prints per target the inputs run, the coverage reached
# and the findings (crash-, timeout-, oom- and leak- files in build-fuzz/fuzz/findings/<target>/).
# Extra libFuzzer flags come from ZO_FUZZ_ARGS.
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
# A failed allocation returns null, as malloc does in the program and as the sanitizer tests set
# it: a header that asks for terabytes is then refused as it would be, not reported. What is
# really used still meets -rss_limit_mb, and a single allocation above it libFuzzer's own check.
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1}"
# Leaks that FreeImage's own readers make are not the loader's; every other leak is reported.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/fuzz/leak_suppressions.txt}"
rm -rf "$out/seeds"
QT_QPA_PLATFORM=offscreen "$out/zo_fuzz_seeds" "$out/seeds"

# One target's run; leaves its table line in logs/<target>.result and logs/<target>.found when
# the run found something.
run_target() {
  local name=$1
  local corpus="$out/corpus/$name" findings="$out/findings/$name" log="$out/logs/$name.log"
  local stamp="$out/logs/$name.start" rc=0 runs cov ft before after found what
  mkdir -p "$corpus" "$findings"
  rm -f "$out/logs/$name.found"
  touch "$stamp"
  before=$(find "$findings" -type f | wc -l)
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
    touch "$out/logs/$name.found"
    what="$found new (exit $rc): $(find "$findings" -type f -newer "$stamp" -printf '%f ' 2>/dev/null | head -c 200) see $log"
  else
    what=none
  fi
  printf '%-16s %12s %8s %8s  %s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "$what" >"$out/logs/$name.result"
}

# ZO_FUZZ_JOBS targets run at once (default 1), each on one core.
mkdir -p "$out/logs"
for name in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${ZO_FUZZ_JOBS:-1}" ]; do
    wait -n || true
  done
  run_target "$name" &
done
wait

status=0
printf '%-16s %12s %8s %8s  %s\n' target runs cov features findings
for name in "${targets[@]}"; do
  cat "$out/logs/$name.result"
  [ ! -e "$out/logs/$name.found" ] || status=1
done
exit $status
