#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the aarch64 instructions each hot call executes, next to the call
# floor's, in a Release cross build run under qemu-user (packages
# g++-aarch64-linux-gnu and qemu-user).  qemu logs the address of every
# instruction it runs; icount.py counts those inside each function.
#
#   bench/icount.sh        the shared library as a caller links it (gcc)
#   bench/icount.sh lto    the calls inlined into the driver's loops by clang
#                          ThinLTO (clang, lld): every instruction of a loop
#                          iteration counts, the loop's own included
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-shared}
case $mode in
  shared)
    build="$src/build/icount-aarch64"
    config=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/aarch64-linux-gnu.cmake")
    count=() ;;
  lto)
    build="$src/build/icount-aarch64-lto"
    config=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
            -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DCMAKE_C_COMPILER_TARGET=aarch64-linux-gnu -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu
            -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
            -DICOUNT_LTO=ON)
    count=(--whole-loop) ;;
  *) echo "usage: $0 [shared|lto]" >&2; exit 2 ;;
esac
cmake -S "$src/bench/icount" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${config[@]}" >/dev/null
cmake --build "$build" >/dev/null
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
qemu-aarch64 -L /usr/aarch64-linux-gnu -singlestep -d exec,nochain -D "$log" "$build/icount_driver" >"$out"
python3 "$src/bench/icount.py" "${count[@]}" aarch64-linux-gnu-nm "$out" "$log"
