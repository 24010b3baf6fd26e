#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Android library of each ABI an app builds by default, compiled
# without the NDK (cmake/toolchains/android.cmake) and checked for its
# shape; then the whole suite, cross-built for aarch64 Linux, run under
# qemu-aarch64 against the arm64-v8a library itself.
set -euo pipefail
cd "$(dirname "$0")/../../.."
src=$PWD

five="calloc;malloc;realloc;free;memcpy"
for abi in arm64-v8a armeabi-v7a x86 x86_64; do
  echo "== android $abi"
  cmake --preset "android-$abi" --fresh
  cmake --build --preset "android-$abi"
  lib=build/android-$abi/libtazel.so
  allowed=$five required=$five
  if [ "$abi" = armeabi-v7a ]; then
    # clang calls memcpy by the ARM run-time ABI's names there; Bionic exports them.
    allowed="$five;__aeabi_memcpy;__aeabi_memcpy4;__aeabi_memcpy8" required="calloc;malloc;realloc;free"
  fi
  cmake -DNM=llvm-nm -DREADELF=llvm-readelf -DLIBRARY="$lib" -DNEEDED=libc.so -DSONAME=libtazel.so \
    "-DALLOWED_UNDEFINED=$allowed" "-DREQUIRED_UNDEFINED=$required" -P tests/cmake/check-dependencies.cmake
  cmake -DNM=llvm-nm -DLIBRARY="$lib" -DHEADER=include/tazel.h -P tests/cmake/check-exports.cmake
  cmake -DREADELF=llvm-readelf -DLIBRARY="$lib" -P tests/cmake/check-relro.cmake
  case $abi in
    arm64-v8a | x86_64) cmake -DREADELF=llvm-readelf -DLIBRARY="$lib" -P tests/cmake/check-page-alignment.cmake ;;
  esac
done

echo "== the suite against the android arm64-v8a library, under qemu-aarch64"
suite=build/android-arm64-v8a-suite
# The library's NEEDED libc.so is Bionic's.  On glibc an empty library of
# that name, found first, satisfies the entry, and the symbols come from the
# libc.so.6 that every test program loads.
stand_in=$src/$suite/bionic-libc
mkdir -p "$stand_in"
aarch64-linux-gnu-gcc -shared -nostdlib -Wl,-soname,libc.so -x c /dev/null -o "$stand_in/libc.so"
cmake --preset aarch64 --fresh -B "$suite" \
  -DTAZEL_PREBUILT_LIBRARY="$src/build/android-arm64-v8a/libtazel.so" \
  -DTAZEL_PREBUILT_LIBRARY_PATH="$stand_in"
cmake --build "$suite"
ctest --test-dir "$suite" --output-on-failure --no-tests=error
