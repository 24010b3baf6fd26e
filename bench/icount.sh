#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the aarch64 instructions each hot call executes, next to the call
# floor's, in a Release cross build run under qemu-user (packages
# g++-aarch64-linux-gnu and qemu-user).  qemu logs the address of every
# instruction it runs; icount.py counts those inside each function.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build="$src/build/icount-aarch64"
cmake -S "$src/bench/icount" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/aarch64-linux-gnu.cmake" >/dev/null
cmake --build "$build" -j2 >/dev/null
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$log" "$build/icount_driver" >"$out"
python3 "$src/bench/icount.py" aarch64-linux-gnu-nm "$out" "$log"
