#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fuzzes each target for SECONDS (60 by default) in the address build of
# the hosted contract (fuzz/hosted.sh address), from its seed corpus and
# from what earlier runs found, side by side as CTEST_PARALLEL_LEVEL
# allows: fuzz/run.sh [SECONDS].  New inputs go to
# build/hosted-address/work/found/<target>/; `fuzz/run.sh 3600` is a long
# local run.  The fuzz preset builds the same targets with ASan and UBSan
# together, for ctest --preset fuzz.
set -euo pipefail
exec "$(dirname "$0")/hosted.sh" address "${1:-60}"
