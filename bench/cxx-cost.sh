#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tazel.hpp against the C calls, with the TAZEL_LTO archive (clang ThinLTO,
# the lto preset's settings): the instructions of each C loop and of its
# C++ twin in bench/cxx_cost.cpp side by side, then the time of a record
# parsed through a sub-reader beside one parsed through a view, and of a
# walk over a million boxes (bench/cxx_box_walk.cpp) in C and through a
# view and a sub-reader, inlined and through the shared library.
# Last, the compile time that tazel.hpp adds over tazel.h alone.
#   bench/cxx-cost.sh          counts, the verdict, the timings
#   bench/cxx-cost.sh -d       the disassembly of each pair as well
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build/cxx-cost
show=${1:-}
cmake --preset lto -S "$src" -B "$build" -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" >/dev/null
clang++ -std=c++17 -O2 -flto=thin -fuse-ld=lld -I"$src/include" "$src/bench/cxx_cost.cpp" "$build/libtazel.a" \
  -o "$build/cxx_cost"
clang++ -std=c++17 -O2 -flto=thin -fuse-ld=lld -I"$src/include" "$src/bench/cxx_box_walk.cpp" "$build/libtazel.a" \
  -o "$build/cxx_box_walk"
# One function's instructions, addresses and jump targets blanked, so that
# two functions at different places compare.
body() {
  llvm-objdump -d --no-show-raw-insn --no-leading-addr --disassemble-symbols="$1" "$build/cxx_cost" |
    sed -n '/^<'"$1"'>:/,/^$/p' | sed '1d;/^$/d' | sed -E 's/[0-9a-f]+ <[^>]*>/<target>/; s/^[[:space:]]+//'
}
status=0
printf '%-14s %5s %5s  %s\n' loop C C++ same
for loop in read_u32 read_into view; do
  c=$(body "c_$loop"); cxx=$(body "cxx_$loop")
  same=yes
  [ "$c" = "$cxx" ] || { same=no; status=1; }
  printf '%-14s %5d %5d  %s\n' "$loop" "$(wc -l <<<"$c")" "$(wc -l <<<"$cxx")" "$same"
  if [ "$show" = -d ]; then
    diff -y -W 100 <(echo "$c") <(echo "$cxx") || true
  fi
done
echo "-- with the calls inlined (LTO archive):"
"$build/cxx_cost"
"$build/cxx_box_walk"
# Through the shared library the C calls do not inline; the C++ face runs
# the engine in place either way, and its sub-reader allocates nothing.
shared=$src/build/cxx-cost-shared
cmake --preset release -S "$src" -B "$shared" -DTAZEL_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$shared" >/dev/null
c++ -std=c++17 -O2 -I"$src/include" "$src/bench/cxx_cost.cpp" -L"$shared" -ltazel -Wl,-rpath,"$shared" \
  -o "$shared/cxx_cost"
c++ -std=c++17 -O2 -I"$src/include" "$src/bench/cxx_box_walk.cpp" -L"$shared" -ltazel -Wl,-rpath,"$shared" \
  -o "$shared/cxx_box_walk"
echo "-- through the shared library (g++ -O2):"
"$shared/cxx_cost"
"$shared/cxx_box_walk"

# The best of 15 compiles of a file that includes only the header, in ms.
best_ms() {
  local best=999999 t0 t1 i
  for i in $(seq 15); do
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    (( (t1 - t0) / 1000000 < best )) && best=$(( (t1 - t0) / 1000000 ))
    : "$i"
  done
  echo "$best"
}
tu=$(mktemp -d)
trap 'rm -rf "$tu"' EXIT
echo '#include <tazel.h>' >"$tu/c.cpp"
echo '#include <tazel.hpp>' >"$tu/cxx.cpp"
echo "-- compile time, -O2 -c, best of 15 (ms): tazel.h, tazel.hpp, added"
for cxx in g++ clang++; do
  for std in 17 20; do
    a=$(best_ms "$cxx" -std=c++$std -O2 -c -I"$src/include" "$tu/c.cpp" -o "$tu/o")
    b=$(best_ms "$cxx" -std=c++$std -O2 -c -I"$src/include" "$tu/cxx.cpp" -o "$tu/o")
    printf '%-8s c++%s %5d %5d %+5d\n' "$cxx" "$std" "$a" "$b" $((b - a))
  done
done
exit "$status"
