#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the test programs of a (non-sanitizer) build under valgrind memcheck;
# any error or leak fails the run.  The programs run side by side, one a
# core, the property test split into GoogleTest shards since it takes most
# of the time; the reports follow in a fixed order.
set -euo pipefail
build=${1:?usage: run-valgrind.sh BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck disable=SC2054 # the commas separate the values of one valgrind option
vg=(valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite,indirect
    --track-origins=yes --suppressions="$src/tests/valgrind.supp")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
runs=0
run() {  # run [VALGRIND_OPTION...] PROGRAM [ARG...], in the background
  while [ "$(jobs -pr | wc -l)" -ge "$cores" ]; do wait -n || true; done
  runs=$((runs + 1))
  local opts=() log=$work/$runs
  echo "$*${GTEST_TOTAL_SHARDS:+ (shard $((GTEST_SHARD_INDEX + 1)) of $GTEST_TOTAL_SHARDS)}" > "$log.what"
  while [[ $1 == --* ]]; do opts+=("$1"); shift; done
  (rc=0; "${vg[@]}" "${opts[@]}" "$@" > "$log.out" 2>&1 || rc=$?; echo $rc > "$log.status") &
}

property=$build/tests/tazel_property_tests
shards=$("$property" --gtest_list_tests | grep -c '^  ')
[ "$shards" -le "$cores" ] || shards=$cores
for ((i = 0; i < shards; i++)); do GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i run "$property"; done
run "$build/tests/tazel_tests"
# The allocator test keeps its own malloc: valgrind must not replace it there.
run --soname-synonyms=somalloc=nouserintercepts "$build/tests/tazel_alloc_tests"
mapfile -t fuzz_targets < "$build/fuzz/fuzz_targets.txt"
for t in "${fuzz_targets[@]}"; do run "$build/fuzz/fuzz_$t" "$src/fuzz/corpus/$t"; done
run "$build/examples/roundtrip"
mkdir -p "$build/valgrind-png" && "$build/tests/png_fixture" "$build/valgrind-png"
run "$build/examples/png_info" "$build/valgrind-png/good.png"
wait

for ((i = 1; i <= runs; i++)); do
  what=$(cat "$work/$i.what")
  echo "-- valgrind $what"
  if [ "$(cat "$work/$i.status" 2>/dev/null || true)" != 0 ]; then
    cat "$work/$i.out" || true
    echo "valgrind: FAILED on $what"
    exit 1
  fi
  grep -E "tests? (passed|ran)|PASSED|replayed" "$work/$i.out" | tail -n 2 || true
done
echo "valgrind: 0 errors in $runs runs"
