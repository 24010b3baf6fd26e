#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gcov line and branch coverage of src/ from the unit tests alone
# (tazel_tests and tazel_alloc_tests).  The property test and the fuzz
# replays are left out on purpose: they reach every path by chance, and the
# question is which paths a table row pins.  Annotated sources land in
# build/coverage/gcov/ (lines marked ##### never ran).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$src/build/coverage
cd "$src"
cmake --preset coverage >/dev/null
cmake --build --preset coverage -j 2 --target tazel_tests tazel_alloc_tests >/dev/null
find "$build" -name '*.gcda' -delete
"$build/tests/tazel_tests" --gtest_brief=1
"$build/tests/tazel_alloc_tests" --gtest_brief=1
# The tests link the default kind, the shared library (tazel_shared).
gcno=$(find "$build/CMakeFiles/tazel_shared.dir" -name 'tazel.cpp.gcno')
rm -rf "$build/gcov" && mkdir -p "$build/gcov" && cd "$build/gcov"
gcov -b "$gcno" > summary.txt
# Sum the per-file figures over the files under src/.
awk -v dir="$src/src/" '
  /^$/ { keep = 0 }
  /^File / { f = substr($2, 2, length($2) - 2); keep = index(f, dir) == 1; name = substr(f, length(dir) + 1) }
  keep && /^Lines executed:/ { split($0, a, /[:% ]+/); l = a[5]; lc = a[3] * l / 100; printf "%-14s lines    %s\n", name, $0
                               L += l; LC += lc }
  keep && /^Taken at least once:/ { split($0, a, /[:% ]+/); b = a[7]; bc = a[5] * b / 100; printf "%-14s branches %s\n", name, $0
                                    B += b; BC += bc }
  END {
    if (L == 0) { print "coverage: no data for src/"; exit 1 }
    printf "coverage of src/ (unit tests): lines %.1f%% of %d, branches %.1f%% of %d\n", 100 * LC / L, L, 100 * BC / B, B
  }' summary.txt
