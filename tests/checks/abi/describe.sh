#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libraries whose ABI is kept, from scratch, and writes the abidw
# description of each into OUTDIR: linux-x86_64.abi (Debian's g++ for
# x86-64 Linux, x86_64-linux-gnu-g++: the native compiler on an x86-64
# host, package g++-x86-64-linux-gnu elsewhere) and android-arm64-v8a.abi
# (clang, built without the NDK as the android-arm64-v8a preset builds it).
# Both carry debug information, which is where the types come from.  Beside
# each, <name>.tools records the abidw and compiler versions that wrote it:
# a description that moves with no change to the header is explained there.
# check.sh compares the descriptions with the committed ones;
# update-baseline.sh replaces those.
#
# The description holds the exported functions with their parameter and
# return types, the enumerations with their values and the SONAME; the
# handles stay opaque (--drop-private-types), and nothing in it depends on
# where the tree is checked out: no source locations, no build paths, type
# ids from hashes rather than from the order of reading.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/../../.."
src=$PWD

# The compile directory and the file names in the debug information are
# written relative to the tree, so that no checkout path reaches them.
prefix_map="-ffile-prefix-map=$src/="
common=(--fresh -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_C_FLAGS=$prefix_map" "-DCMAKE_CXX_FLAGS=$prefix_map"
        -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF -DTAZEL_INSTALL=OFF)

describe() {
  local name=$1 lib=$2
  abidw --headers-dir "$src/include" --drop-private-types --exported-interfaces-only \
    --no-show-locs --no-corpus-path --no-comp-dir-path --no-parameter-names --type-id-style hash \
    --out-file "$out/$name.abi" "$lib"
  # Without debug information abidw still lists the symbols, but no type.
  if ! grep -q '<function-decl ' "$out/$name.abi"; then
    echo "$lib has no debug information: $out/$name.abi lists symbols only" >&2
    exit 1
  fi
  if grep -qF "$src" "$out/$name.abi"; then
    echo "$out/$name.abi records a path of this checkout:" >&2
    grep -nF "$src" "$out/$name.abi" >&2
    exit 1
  fi
  shift 2
  { abidw --version; for tool in "$@"; do "$tool" --version | head -n 1; done; } > "$out/$name.tools"
  echo "$name: $(grep -c '<elf-symbol ' "$out/$name.abi") functions described in $out/$name.abi"
}

echo "== abi: linux-x86_64 (g++)"
cmake -S . -B build/abi/linux-x86_64 -G Ninja "${common[@]}" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
  -DCMAKE_C_COMPILER=x86_64-linux-gnu-gcc -DCMAKE_CXX_COMPILER=x86_64-linux-gnu-g++ >/dev/null
cmake --build build/abi/linux-x86_64 --target tazel_shared >/dev/null
describe linux-x86_64 build/abi/linux-x86_64/libtazel.so x86_64-linux-gnu-g++

echo "== abi: android-arm64-v8a (clang, no NDK)"
cmake --preset android-arm64-v8a -B build/abi/android-arm64-v8a "${common[@]}" >/dev/null
cmake --build build/abi/android-arm64-v8a --target tazel_shared >/dev/null
describe android-arm64-v8a build/abi/android-arm64-v8a/libtazel.so clang
