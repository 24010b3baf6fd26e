#!/usr/bin/env bash
# Builds the benchmark in Release and prints ns per value for tazel and
# every peer, with the ratios to the best exported peer and to the floors.
#   bench/run.sh          5 interleaved repetitions, medians
#   bench/run.sh --quick  a pass in under a minute
# Extra arguments go to the benchmark (e.g. --benchmark_filter=varint).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
reps=5
min_time=0.2
if [ "${1:-}" = "--quick" ]; then
  reps=3
  min_time=0.01
  shift
fi
cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
out=$(mktemp)
trap 'rm -f "$out"' EXIT
./build/bench/bench/tazel_bench --benchmark_repetitions=$reps --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=$min_time --benchmark_report_aggregates_only=true \
  --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 bench/report.py "$out"
