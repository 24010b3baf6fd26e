#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The bit layer's benchmark (bench/bits/bits_bench.cpp) in a plain -O2
# build, g++ and clang++, no LTO: tazel.hpp runs inline whatever the library
# is (it links only for tazel_strerror).  Needs GStreamer's development
# headers (bench/install-peers.sh).  Run it pinned with nothing building
# beside it:
#   taskset -c 4,5 bench/bits/run.sh [REPS]
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$src/build/bench-bits
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_EXAMPLES=OFF -DTAZEL_INSTALL=OFF >/dev/null
cmake --build "$build" >/dev/null
read -r -a gst_cflags <<<"$(pkg-config --cflags gstreamer-base-1.0)"
read -r -a gst_libs <<<"$(pkg-config --libs gstreamer-base-1.0)"
for cxx in g++ clang++; do
  "$cxx" -std=c++17 -O2 -I"$src/include" "${gst_cflags[@]}" "$src/bench/bits/bits_bench.cpp" -o "$build/bits_bench_$cxx" \
    -L"$build" -ltazel -Wl,-rpath,"$build" "${gst_libs[@]}"
  echo "== $cxx -O2 ($("$cxx" --version | head -1))"
  "$build/bits_bench_$cxx" "${1:-15}"
done
