#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark in Release three ways (tazel shared; static; static
# with clang ThinLTO, see CMakeLists.txt), prints ns per value for tazel and
# every peer with the ratios, and draws the chart (gnuplot) into the results
# directory; bench/comparison.svg is replaced from there by hand, on purpose.
#   bench/run.sh            5 interleaved repetitions, medians
#   bench/run.sh --quick    a pass in about a minute
#   bench/run.sh --align64  another code placement: everything this tree
#                           compiles (tazel, the benchmark, the call floor)
#                           with -falign-functions=64, in build trees of its own
# TAZEL_BENCH_CPUS=2,3 pins the runs to those CPUs (taskset).
# Extra arguments go to the benchmark (e.g. --benchmark_filter=varint).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
reps=5
min_time=0.2
suffix=
flags=()
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) reps=3; min_time=0.01 ;;
    --align64) suffix=-align64; flags=(-DCMAKE_C_FLAGS=-falign-functions=64 -DCMAKE_CXX_FLAGS=-falign-functions=64) ;;
    *) break ;;
  esac
  shift
done
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_BENCH=ON -DTAZEL_BUILD_TESTS=OFF
  -DTAZEL_BUILD_EXAMPLES=OFF "${flags[@]}")
shared=build/bench$suffix static=build/bench-static$suffix lto=build/bench-lto$suffix
if [ -z "$suffix" ]; then
  cmake --preset bench >/dev/null
else
  cmake -S . -B "$shared" "${common[@]}" -DTAZEL_BENCH_VARIANT=shared >/dev/null
fi
cmake -S . -B "$static" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DTAZEL_BENCH_VARIANT=static >/dev/null
cmake -S . -B "$lto" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DTAZEL_BENCH_VARIANT=lto -DTAZEL_LTO=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
for b in "$shared" "$static" "$lto"; do cmake --build "$b" >/dev/null; done
pin=()
if [ -n "${TAZEL_BENCH_CPUS:-}" ]; then pin=(taskset -c "$TAZEL_BENCH_CPUS"); fi
# The raw results and the chart stay in the results directory.
results=build/bench-results$suffix
mkdir -p "$results"
for b in "$shared" "$static" "$lto"; do
  "${pin[@]}" "./$b/bench/tazel_bench" --benchmark_repetitions=$reps --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=$min_time --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$(basename "$b").json" --benchmark_out_format=json "$@" >/dev/null
done
python3 bench/report.py --plot "$results/plot.dat" "$results/$(basename "$shared").json" \
  "$results/$(basename "$static").json" "$results/$(basename "$lto").json"
gnuplot -e "data='$results/plot.dat'; out='$results/comparison.svg'" bench/comparison.gp
echo "drew $results/comparison.svg (cp it to bench/comparison.svg to update the committed chart)"
