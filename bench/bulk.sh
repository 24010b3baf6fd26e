#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tazel.hpp's bulk reads and writes (impl_tazel_bulk.cpp) against what they
# stand for, in the builds their targets name: clang ThinLTO at -O2 as
# bench/run.sh's lto-O2 build (the C calls inlined, the peers and
# hand-written parsers built alike, the face a plain -O2 object), once for
# the baseline x86-64 and once with -march=x86-64-v3, where the vector forms
# of the arrays and the varint runs are AVX2's.  Prints bench/bulk-report.py's
# tables: records against the hand-written parser and GStreamer's inline
# reader, arrays against memcpy of the same MiB, varint runs against the
# single-read loop per stream and per form, with instructions a value by
# callgrind for the rows under 1 ns.
#   bench/bulk.sh            5 interleaved repetitions, medians
#   bench/bulk.sh --quick    3 short ones
# TAZEL_BENCH_CPUS=6,7 pins the runs (taskset); run nothing heavy beside.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
cd "$src"
reps=5
min_time=0.2
if [ "${1-}" = --quick ]; then reps=3 min_time=0.05; shift; fi
common=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_BENCH=ON -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF
  -DBUILD_SHARED_LIBS=OFF -DTAZEL_LTO=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DTAZEL_BENCH_VARIANT=lto-O2)
# The workloads that hold a bulk column, and those they are measured against.
filter='^(format_boxes|format_bits|array_|append_array_|raw_1m|raw_16|string_16|varint_|append_varint_)'
results=build/bench-results-bulk
mkdir -p "$results"
pin=()
if [ -n "${TAZEL_BENCH_CPUS:-}" ]; then pin=(taskset -c "$TAZEL_BENCH_CPUS"); fi
args=()
for build in O2 v3; do
  tree=build/bench-bulk-$build
  march=
  if [ "$build" = v3 ]; then march=-march=x86-64-v3; fi
  cmake -S . -B "$tree" "${common[@]}" -DCMAKE_C_FLAGS="$march" -DCMAKE_CXX_FLAGS="$march" \
    -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
  cmake --build "$tree" >/dev/null
done
for build in O2 v3; do
  tree=build/bench-bulk-$build
  "${pin[@]}" "./$tree/bench/tazel_bench" --benchmark_filter="$filter" --benchmark_repetitions=$reps \
    --benchmark_enable_random_interleaving=true --benchmark_min_time=$min_time \
    --benchmark_report_aggregates_only=true --benchmark_out="$results/$build.json" \
    --benchmark_out_format=json >/dev/null
  args+=("$build=$results/$build.json")
done
# Instructions a value, one callgrind pass of each implementation.
counts=()
if command -v valgrind >/dev/null; then
  for build in O2 v3; do
    d=$results/counts-$build
    rm -rf "$d" && mkdir -p "$d"
    valgrind --tool=callgrind --callgrind-out-file="$d/cg.out" --dump-instr=no \
      "./build/bench-bulk-$build/bench/tazel_bench" --count_instructions >"$d/values.txt" 2>"$d/valgrind.log" &
    counts+=(--counts "$build=$d")
  done
  wait
fi
python3 bench/bulk-report.py "${counts[@]}" "${args[@]}"
