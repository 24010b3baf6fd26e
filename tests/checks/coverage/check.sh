#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage of src/ and of the engine (include/tazel/engine/)
# from the unit tests alone (tazel_tests and tazel_alloc_tests, and the C++
# face's tables, whose programs compile the engine in), summed by gcovr,
# and a gate on it: every line and branch reached, or listed with its
# reason in tests/checks/coverage/exclusions.txt (gate.py beside this).  The
# property test and the fuzz replays are left out on purpose: they reach
# every path by chance, and the question is which paths a table row pins.  The library is built twice, as it is compiled for
# a plain build and as it is for LTO (TAZEL_INLINED_BY_LTO, here without
# LTO itself), and the two runs are summed, so that both shapes of the
# string read are pinned.  The annotated sources land in
# build/coverage/coverage/index.html and build/coverage-lto-shape/coverage/.
set -euo pipefail
cd "$(dirname "$0")/../../.."
src=$PWD
build=$src/build/coverage
lto_shape=$src/build/coverage-lto-shape
flags="--coverage -fprofile-update=atomic"
cmake --preset coverage >/dev/null
cmake --preset coverage -B "$lto_shape" -DCMAKE_CXX_FLAGS="$flags -DTAZEL_INLINED_BY_LTO" >/dev/null
# The engine is compiled into the library and into every program of the
# C++ face: its lines count wherever a table reached them.
face_tests=(tazel_cxx_tests tazel_cxx_formats_tests tazel_cxx_bits_tests tazel_cxx_records_default_tests)
for dir in "$build" "$lto_shape"; do
  cmake --build "$dir" --target tazel_tests tazel_alloc_tests "${face_tests[@]}" >/dev/null
  find "$dir" -name '*.gcda' -delete
  "$dir/tests/tazel_tests" --gtest_brief=1
  [ ! -x "$dir/tests/tazel_alloc_tests" ] || "$dir/tests/tazel_alloc_tests" --gtest_brief=1
  for t in "${face_tests[@]}"; do "$dir/tests/$t" --gtest_brief=1; done
done
# One report per shape: gcovr does not merge two functions of one name
# defined at different lines, so the gate sums the two.
mkdir -p "$build/coverage" "$lto_shape/coverage"
for dir in "$build" "$lto_shape"; do
  echo "== $(basename "$dir")"
  face_objects=()
  for t in "${face_tests[@]}"; do face_objects+=("$dir/tests/CMakeFiles/$t.dir"); done
  gcovr --root "$src" --filter "$src/src/" --filter "$src/include/tazel/engine/" --branches --print-summary --txt - \
    --json "$dir/coverage.json" --html-details "$dir/coverage/index.html" "$dir/CMakeFiles/tazel_shared.dir"
  # The engine as the face's programs compile it: each inlined copy has
  # branches of its own, many folded away by a constant argument, so these
  # are gated on lines: every engine line a face program holds is run.
  echo "== $(basename "$dir"): the engine in the C++ face's programs"
  gcovr --root "$src" --filter "$src/include/tazel/engine/" --print-summary --txt - --fail-under-line 100 \
    "$dir/tests/CMakeFiles/tazel_alloc_tests.dir" "${face_objects[@]}"
done
python3 tests/checks/coverage/gate.py "$build/coverage.json" "$lto_shape/coverage.json"
