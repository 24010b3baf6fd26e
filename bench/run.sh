#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark in Release three ways (tazel shared; static; static
# with clang ThinLTO, see CMakeLists.txt), prints ns per value for tazel and
# every peer with the ratios, and draws bench/comparison.svg (gnuplot).
#   bench/run.sh          5 interleaved repetitions, medians
#   bench/run.sh --quick  a pass in about a minute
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
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_BENCH=ON -DTAZEL_BUILD_TESTS=OFF
  -DTAZEL_BUILD_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF)
cmake --preset bench >/dev/null
cmake -S . -B build/bench-static "${common[@]}" -DTAZEL_BENCH_VARIANT=static >/dev/null
cmake -S . -B build/bench-lto "${common[@]}" -DTAZEL_BENCH_VARIANT=lto -DTAZEL_LTO=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
for b in bench bench-static bench-lto; do cmake --build "build/$b" -j2 >/dev/null; done
# The raw results stay in build/bench-results for a second look.
results=build/bench-results
mkdir -p "$results"
for b in bench bench-static bench-lto; do
  "./build/$b/bench/tazel_bench" --benchmark_repetitions=$reps --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=$min_time --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$b.json" --benchmark_out_format=json "$@" >/dev/null
done
python3 bench/report.py --plot "$results/plot.dat" "$results/bench.json" "$results/bench-static.json" "$results/bench-lto.json"
gnuplot -e "data='$results/plot.dat'; out='bench/comparison.svg'" bench/comparison.gp
echo "drew bench/comparison.svg"
