#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Counts the instructions each hot call executes, next to the call floor's,
# in a cross or native build run under qemu-user (packages qemu-user, and
# g++-aarch64-linux-gnu for aarch64).  qemu logs the address of every
# instruction it runs; `icount.py` counts those inside each function.
# The same logging serves both architectures, so their counts mean the same.
#
#   bench/icount.sh [MODE] [ARCH] [--keys]
#   MODE  shared  the shared library as a caller links it (g++, Release)
#         lto     the calls inlined into the driver's loops by clang ThinLTO
#                 at -O3 (Release; clang, lld): every instruction of a loop
#                 iteration counts, the loop's own included
#         lto-O2  the same at -O2
#   ARCH  aarch64 (the default) or x86_64
#   --keys prints "key count" lines (tests/checks/icount/gate.py reads them).
# The build trees go under $ICOUNT_BUILD_ROOT (default build/).
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
mode=shared arch=aarch64 keys=()
for a in "$@"; do
  case $a in
    shared | lto | lto-O2) mode=$a ;;
    aarch64 | x86_64) arch=$a ;;
    --keys) keys=(--keys) ;;
    *) echo "usage: $0 [shared|lto|lto-O2] [aarch64|x86_64] [--keys]" >&2; exit 2 ;;
  esac
done
build="${ICOUNT_BUILD_ROOT:-$src/build}/icount-$arch-$mode"
config=(-DCMAKE_BUILD_TYPE=Release)
count=()
if [ "$mode" = shared ]; then
  if [ "$arch" = aarch64 ]; then
    config+=(-DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/aarch64-linux-gnu.cmake")
  else
    config+=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  fi
else
  config+=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
           -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld -DICOUNT_LTO=ON)
  if [ "$arch" = aarch64 ]; then
    config+=(-DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64
             -DCMAKE_C_COMPILER_TARGET=aarch64-linux-gnu -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu)
  fi
  # The level reaches the library, the driver and the LTO link alike.
  if [ "$mode" = lto-O2 ]; then config+=("-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"); fi
  count=(--whole-loop)
fi
if [ "$arch" = aarch64 ]; then
  run=(qemu-aarch64 -L /usr/aarch64-linux-gnu) nm=aarch64-linux-gnu-nm
else
  run=(qemu-x86_64) nm=nm
fi
cmake -S "$src/bench/icount" -B "$build" -G Ninja "${config[@]}" >/dev/null
cmake --build "$build" >/dev/null
log=$(mktemp)
out=$(mktemp)
trap 'rm -f "$log" "$out"' EXIT
"${run[@]}" -singlestep -d exec,nochain -D "$log" "$build/icount_driver" >"$out"
python3 "$src/bench/icount.py" "${count[@]}" "${keys[@]}" --arch "$arch" "$nm" "$out" "$log"
# tazel.hpp's bulk members, in the driver's own code: counted whole, on
# aarch64, where their bounds are (tests/checks/icount/bounds.txt).
if [ "$arch" = aarch64 ]; then
  "${run[@]}" -singlestep -d exec,nochain -D "$log" "$build/icount_bulk_driver" >"$out"
  python3 "$src/bench/icount.py" --whole-loop --bulk "${keys[@]}" --arch "$arch" "$nm" "$out" "$log"
fi
