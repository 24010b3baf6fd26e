#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (clang, ASan+UBSan; the fuzz preset) and runs
# each one from the committed corpus for SECONDS (60 by default), side by
# side as CTEST_PARALLEL_LEVEL allows: fuzz/run.sh [SECONDS].  New inputs go
# to build/fuzz/fuzz/found/<target>/; `fuzz/run.sh 3600` is a long local run.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz -DTAZEL_FUZZ_SECONDS="${1:-60}" >/dev/null
cmake --build --preset fuzz
ctest --preset fuzz
