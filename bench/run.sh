#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the benchmark four ways (tazel shared; static; static with clang
# ThinLTO at -O3 and at -O2, see CMakeLists.txt), prints ns per value for
# tazel and every peer with the ratios and targets, and draws the chart
# (gnuplot) into the results directory; bench/comparison.svg is replaced
# from there by hand, on purpose.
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
shared=build/bench$suffix static=build/bench-static$suffix lto=build/bench-lto$suffix lto2=build/bench-lto-O2$suffix
if [ -z "$suffix" ]; then
  cmake --preset bench >/dev/null
else
  cmake -S . -B "$shared" "${common[@]}" -DTAZEL_BENCH_VARIANT=shared >/dev/null
fi
cmake -S . -B "$static" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DTAZEL_BENCH_VARIANT=static >/dev/null
clang=(-DBUILD_SHARED_LIBS=OFF -DTAZEL_LTO=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
cmake -S . -B "$lto" "${common[@]}" "${clang[@]}" -DTAZEL_BENCH_VARIANT=lto >/dev/null
# The same at -O2, RelWithDebInfo's level (an app's native build defaults to it).
cmake -S . -B "$lto2" "${common[@]}" "${clang[@]}" -DTAZEL_BENCH_VARIANT=lto-O2 \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
for b in "$shared" "$static" "$lto" "$lto2"; do cmake --build "$b" >/dev/null; done
pin=()
if [ -n "${TAZEL_BENCH_CPUS:-}" ]; then pin=(taskset -c "$TAZEL_BENCH_CPUS"); fi
# The raw results and the chart stay in the results directory.
results=build/bench-results$suffix
mkdir -p "$results"
for b in "$shared" "$static" "$lto" "$lto2"; do
  "${pin[@]}" "./$b/bench/tazel_bench" --benchmark_repetitions=$reps --benchmark_enable_random_interleaving=true \
    --benchmark_min_time=$min_time --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$(basename "$b").json" --benchmark_out_format=json "$@" >/dev/null
done
# Instructions a value of each LTO build's passes (callgrind), by which
# report.py judges the rows too fast to time apart, and of the shared
# build's, which holds tazel.hpp's g++ column.
counts=()
if command -v valgrind >/dev/null; then
  for b in "$shared" "$lto" "$lto2"; do
    d=$results/counts-$(basename "$b")
    rm -rf "$d" && mkdir -p "$d"
    valgrind --tool=callgrind --callgrind-out-file="$d/cg.out" --dump-instr=no "./$b/bench/tazel_bench" \
      --count_instructions >"$d/values.txt" 2>"$d/valgrind.log" &
    counts+=(--counts "$d")
  done
  wait
fi
python3 bench/report.py --plot "$results/plot.dat" "${counts[@]}" "$results/$(basename "$shared").json" \
  "$results/$(basename "$static").json" "$results/$(basename "$lto").json" "$results/$(basename "$lto2").json"
# The chart's stamp: what built and ran it, and when.
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
stamp="g++ $(g++ -dumpfullversion), clang $(clang --version | sed -n 's/.*clang version \([0-9.]*\).*/\1/p' | head -n 1); ${cpu:-unknown CPU}; $(date -u '+%Y-%m-%d %H:%M UTC')"
gnuplot -e "data='$results/plot.dat'; out='$results/comparison.svg'; stamp='$stamp'" bench/comparison.gp
echo "drew $results/comparison.svg (cp it to bench/comparison.svg to update the committed chart)"
