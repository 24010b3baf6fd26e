#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (clang, ASan+UBSan) and runs each one from
# the committed corpus for a bounded time: fuzz/run.sh [SECONDS_EACH].
# New inputs go to a scratch copy; `fuzz/run.sh 3600` is a long local run.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
cd "$src"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
build=$src/build/fuzz
mapfile -t targets < "$build/fuzz/fuzz_targets.txt"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1

# The time limit is wall-clock time: the targets run side by side, as many
# at once as there are cores, so each still has a core of its own.
at_once=$(nproc)
[ "$at_once" -le ${#targets[@]} ] || at_once=${#targets[@]}
echo "-- ${targets[*]}: ${seconds}s each, $at_once at once"
for t in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$at_once" ]; do wait -n || true; done
  mkdir -p "$work/$t"
  cp "fuzz/corpus/$t/"* "$work/$t/" 2>/dev/null || true
  (cd "$work"; rc=0
   "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=2048 -print_final_stats=1 \
     "$work/$t" > "$work/$t.log" 2>&1 || rc=$?
   echo $rc > "$work/$t.status") &
done
wait

status=0
for t in "${targets[@]}"; do
  echo "-- fuzz_$t"
  if [ "$(cat "$work/$t.status" 2>/dev/null || true)" != 0 ]; then
    tail -n 60 "$work/$t.log" || true
    status=1
  fi
  # The last status line carries the coverage; the final stats the executions.
  grep -E "^#[0-9]+" "$work/$t.log" | tail -n 1 || true
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$t.log" || true
  echo "   corpus: $(find "$work/$t" -type f | wc -l) inputs"
done
if [ $status -eq 0 ]; then
  echo "fuzz: no crash, no divergence in ${#targets[@]} targets"
else
  echo "fuzz: FAILED"
fi
exit $status
