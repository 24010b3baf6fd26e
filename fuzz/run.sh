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
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1
status=0
for t in reader writer codec; do
  mkdir -p "$work/$t"
  cp "fuzz/corpus/$t/"* "$work/$t/" 2>/dev/null || true
  echo "-- fuzz_$t for ${seconds}s"
  if ! (cd "$work" && "$src/build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -max_len=2048 \
          -print_final_stats=1 "$work/$t" > "$work/$t.log" 2>&1); then
    tail -n 60 "$work/$t.log"
    status=1
  fi
  # The last status line carries the coverage; the final stats the executions.
  grep -E "^#[0-9]+" "$work/$t.log" | tail -n 1
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$t.log" || true
  echo "   corpus: $(ls "$work/$t" | wc -l) inputs"
done
[ $status -eq 0 ] && echo "fuzz: no crash, no divergence" || echo "fuzz: FAILED"
exit $status
