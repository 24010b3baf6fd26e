#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a packager types without reading the README: a configure with no
# tazel options, build and install, for both generators, every build type
# (and none) and both compilers, with GoogleTest hidden from CMake.  Then
# asking for the tests without GoogleTest must stop the configure with a
# message that names it.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_gtest=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON)
compilers=("gcc g++")
command -v clang >/dev/null && compilers+=("clang clang++")
n=0
printf '   %-14s %-15s %-8s %s\n' generator "build type" compiler result
for generator in "Unix Makefiles" Ninja; do
  for type in "" Debug Release RelWithDebInfo MinSizeRel; do
    for pair in "${compilers[@]}"; do
      read -r cc cxx <<< "$pair"
      dir="$work/$n"
      if CC=$cc CXX=$cxx cmake -S "$src" -B "$dir/build" -G "$generator" ${type:+-DCMAKE_BUILD_TYPE=$type} \
           "${no_gtest[@]}" > "$dir.log" 2>&1 &&
         cmake --build "$dir/build" -j 4 --verbose >> "$dir.log" 2>&1 &&
         cmake --install "$dir/build" --prefix "$dir/prefix" >> "$dir.log" 2>&1 &&
         [ -f "$dir/prefix/include/tazel.h" ] && [ -x "$dir/build/examples/roundtrip" ] &&
         ! grep -q -- '-Werror' "$dir.log"; then  # the verbose build shows every compile line
        printf '   %-14s %-15s %-8s %s\n' "$generator" "${type:-(none)}" "$cc" "configured, built, installed"
      else
        printf '   %-14s %-15s %-8s %s\n' "$generator" "${type:-(none)}" "$cc" "FAILED"
        tail -n 30 "$dir.log"
        exit 1
      fi
      n=$((n + 1))
      rm -rf "$dir"
    done
  done
done

if cmake -S "$src" -B "$work/tests" -DTAZEL_BUILD_TESTS=ON "${no_gtest[@]}" > "$work/tests.log" 2>&1; then
  echo "TAZEL_BUILD_TESTS=ON without GoogleTest configured" >&2
  exit 1
fi
grep -q "TAZEL_BUILD_TESTS needs GoogleTest" "$work/tests.log" || { cat "$work/tests.log"; exit 1; }
echo "   without GoogleTest, TAZEL_BUILD_TESTS=ON stops with: $(grep -o 'TAZEL_BUILD_TESTS needs GoogleTest[^:]*' "$work/tests.log")"
echo "plain builds: $n configured, built and installed"
