#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Line and branch coverage of src/ from the unit tests alone (tazel_tests
# and tazel_alloc_tests), summed by gcovr.  The property test and the fuzz
# replays are left out on purpose: they reach every path by chance, and the
# question is which paths a table row pins.  The annotated sources land in
# build/coverage/coverage/index.html.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=$src/build/coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage --target tazel_tests tazel_alloc_tests >/dev/null
find "$build" -name '*.gcda' -delete
"$build/tests/tazel_tests" --gtest_brief=1
[ ! -x "$build/tests/tazel_alloc_tests" ] || "$build/tests/tazel_alloc_tests" --gtest_brief=1
mkdir -p "$build/coverage"
gcovr --root "$src" --filter "$src/src/" --branches --print-summary --txt - \
  --html-details "$build/coverage/index.html" "$build/CMakeFiles/tazel_shared.dir"
