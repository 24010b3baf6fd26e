#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the test programs of a (non-sanitizer) build under valgrind memcheck;
# any error or leak fails the run.
set -euo pipefail
build=${1:?usage: run-valgrind.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
vg=(valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
    --track-origins=yes --suppressions="$src/tests/valgrind.supp")
runs=0
run() {
  echo "-- valgrind $*"
  runs=$((runs + 1))
  local opts=()
  while [[ $1 == --* ]]; do opts+=("$1"); shift; done
  "${vg[@]}" "${opts[@]}" "$@" > "$log" 2>&1 || { cat "$log"; echo "valgrind: FAILED on $*"; exit 1; }
  grep -E "tests? (passed|ran)|PASSED|replayed" "$log" | tail -n 2 || true
}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run "$build/tests/tazel_tests"
# The allocator test keeps its own malloc: valgrind must not replace it there.
run --soname-synonyms=somalloc=nouserintercepts "$build/tests/tazel_alloc_tests"
run "$build/tests/tazel_property_tests"
for t in reader writer codec; do run "$build/fuzz/fuzz_$t" "$src/fuzz/corpus/$t"; done
run "$build/examples/roundtrip"
mkdir -p "$build/valgrind-png" && "$build/tests/png_fixture" "$build/valgrind-png"
run "$build/examples/png_info" "$build/valgrind-png/good.png"
echo "valgrind: 0 errors in $runs programs"
