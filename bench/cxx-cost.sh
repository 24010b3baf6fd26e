#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# tazel.hpp against the C calls inlined by LTO: the C loops built with the
# TAZEL_LTO archive at -O2 (clang ThinLTO, the lto-O2 settings of
# bench/run.sh), each beside its C++ twin in bench/cxx_cost.cpp, the twin
# built three ways into the same program: in the LTO build itself, and at
# plain -O2 without LTO by g++ and by clang, as a C++ program that never
# links with LTO builds it.  First the instructions a value of each loop
# (callgrind: counted, they do not depend on the load of the machine),
# then the time of a record parsed through a sub-reader beside one parsed
# through a view, and of a walk over a million boxes
# (bench/cxx_box_walk.cpp) in C, in C++ with the same calls, and through a
# view and a sub-reader, with its instructions a box, inlined and through
# the shared library.  Last, the compile time that tazel.hpp adds over
# tazel.h alone.
#   bench/cxx-cost.sh          counts, the verdict, the timings
#   bench/cxx-cost.sh -d       the disassembly of each C loop and its twins as well
# Fails when a twin built with LTO or by clang at -O2 executes more than
# 1.05 times its C loop's instructions.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build/cxx-cost
show=${1:-}
cmake --preset lto -S "$src" -B "$build" -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
cmake --build "$build" >/dev/null
# One program of three objects: the LTO build's (C, twins, main) and the
# twins alone at plain -O2 by g++ and by clang (named *_gcc, *_clang).
program() {  # program NAME SOURCE PREFIX: PREFIX_FACE names the plain objects' macro, PREFIX_PLAIN main's
  local name=$1 file=$src/bench/$2 prefix=$3
  clang++ -std=c++17 -O2 -flto=thin -I"$src/include" -D"${prefix}_PLAIN" -c "$file" -o "$build/$name.o"
  g++ -std=c++17 -O2 -I"$src/include" -D"${prefix}_FACE=gcc" -c "$file" -o "$build/${name}_gcc.o"
  clang++ -std=c++17 -O2 -I"$src/include" -D"${prefix}_FACE=clang" -c "$file" -o "$build/${name}_clang.o"
  clang++ -O2 -flto=thin -fuse-ld=lld "$build/$name.o" "$build/${name}_gcc.o" "$build/${name}_clang.o" \
    "$build/libtazel.a" -o "$build/$name"
}
program cxx_cost cxx_cost.cpp CXX_COST
program cxx_box_walk cxx_box_walk.cpp BOX_WALK
# One function's instructions, addresses and jump targets blanked, so that
# two functions at different places compare.
body() {
  llvm-objdump -d --no-show-raw-insn --no-leading-addr --disassemble-symbols="$1" "$build/cxx_cost" |
    sed -n '/^<'"$1"'>:/,/^$/p' | sed '1d;/^$/d' | sed -E 's/[0-9a-f]+ <[^>]*>/<target>/; s/^[[:space:]]+//'
}
# Each callgrind dump of a `count` run as "name|instructions", one a line.
dumps() {
  local f
  for f in "$1"/cg.out.*; do
    sed -n 's/^desc: Trigger: Client Request: //p; s/^totals: //p' "$f" | paste -s -d '|'
  done
}
status=0
if command -v valgrind >/dev/null; then
  echo "-- instructions a value (callgrind): each C loop with the LTO archive, and its C++ twin built with"
  echo "   LTO and at plain -O2; at most 1.05 of the C loop (a miss with LTO or clang fails the script)"
  counts=$(mktemp -d)
  valgrind --tool=callgrind --callgrind-out-file="$counts/cg.out" --dump-instr=no "$build/cxx_cost" count \
    >"$counts/names.txt" 2>"$counts/valgrind.log"
  dumps "$counts" >"$counts/totals.txt"
  awk -F'|' 'NR == FNR { total[$1] = $2; next }
       { split($1, p, "/"); if (!(p[1] in seen)) { seen[p[1]] = 1; order[++n] = p[1] }
         per[p[1], p[2]] = total[$1] / $2 }
       END { nf = split("LTO|g++ -O2|clang -O2", form, "|")
             printf "  %-10s %8s", "loop", "C"
             for (f = 1; f <= nf; ++f) printf " %17s", form[f]
             printf "\n"
             for (i = 1; i <= n; ++i) {
               c = per[order[i], "C"]; printf "  %-10s %8.2f", order[i], c
               for (f = 1; f <= nf; ++f) {
                 r = per[order[i], form[f]] / c; ok = sprintf("%.2f", r) + 0 <= 1.05
                 if (!ok && form[f] != "g++ -O2") missed = 1
                 printf " %6.2f %4.2f %-6s", per[order[i], form[f]], r, ok ? "met" : "MISSED"
               }
               printf "\n"
             }
             exit missed }' "$counts/totals.txt" "$counts/names.txt" | sed 's/ *$//' || status=1
  rm -rf "$counts"
fi
if [ "$show" = -d ]; then
  for loop in read_u32 read_into view; do
    for twin in "cxx_$loop" "cxx_${loop}_clang" "cxx_${loop}_gcc"; do
      echo "-- c_$loop | $twin"
      diff -y -W 100 <(body "c_$loop") <(body "$twin") || true
    done
  done
fi
echo "-- with the C calls inlined (LTO archive, -O2):"
"$build/cxx_cost"
"$build/cxx_box_walk"
if command -v valgrind >/dev/null; then
  echo "-- instructions a box (callgrind, one walk of each), and the ratio to the C walk:"
  counts=$(mktemp -d)
  valgrind --tool=callgrind --callgrind-out-file="$counts/cg.out" --dump-instr=no "$build/cxx_box_walk" count \
    >"$counts/names.txt" 2>"$counts/valgrind.log"
  dumps "$counts" | tr '|' ' ' >"$counts/totals.txt"
  awk 'NR == FNR { total[$1] = $2; next }
       { key = $1; sub(/^[^ ]+ /, ""); split(key, k, "-"); size = k[2]
         if (!(size in c)) c[size] = total[key]
         if (!(k[1] in name)) { name[k[1]] = $0; order[++n] = k[1] }
         per[k[1], size] = total[key] }
       END { printf "  %-40s %16s %16s\n", "", "boxes of 16 B", "boxes of 20 B"
             for (i = 1; i <= n; ++i)
               printf "  %-40s %8.2f %6.2f  %8.2f %6.2f\n", name[order[i]], per[order[i], 16] / 1e6,
                      per[order[i], 16] / c[16], per[order[i], 20] / 1e6, per[order[i], 20] / c[20] }' \
    "$counts/totals.txt" "$counts/names.txt"
  rm -rf "$counts"
fi
# Through the shared library the C calls are calls; the face still inlines.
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
