#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite's own programs under valgrind, by CTest's memcheck (its options:
# the top-level CMakeLists.txt; its suppressions: valgrind.supp beside this):
# check.sh LABEL_REGEX, over the build TAZEL_BINARY_DIR, leaving out the
# checks (label check) and the rows that only run a compiler (label
# compile).  Valgrind runs quiet, so a report holds errors only; a failure
# prints each one.
set -euo pipefail
build=${TAZEL_BINARY_DIR:?no facts: set -a; . build/checks/tazel-facts.env; set +a}
logs=$build/Testing/Temporary
rm -f "$logs"/MemoryChecker.*.log
if ! ctest --test-dir "$build" -T memcheck -L "$1" -LE '^(check|compile)$' --output-on-failure --no-tests=error; then
  for log in "$logs"/MemoryChecker.*.log; do
    if [ -s "$log" ]; then echo "== $log"; cat "$log"; fi
  done
  exit 1
fi
