#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds tazel's Prefab AAR: the four Android ABIs from the android-<abi>
# presets (shared and static, API 21, 16 KiB pages on the 64-bit ABIs), then
# OUT/tazel-<name>.aar and the local Maven repository OUT/maven/.
#
#   [TAZEL_RELEASE=ON] packaging/android/build-aar.sh [OUT]        (OUT: build/aar)
#
# <name> is the release name its own configure works out (TAZEL_RELEASE_NAME
# of the facts: the version for the release commit, the version and the
# commit otherwise); Prefab's version inside is the plain TAZEL_VERSION.
# No NDK: the presets build with clang's own Android targets and lld
# (cmake/toolchains/android.cmake), so cmake, ninja, clang, ld.lld and
# python3 are all it needs.
set -euo pipefail
cd "$(dirname "$0")/../.."

# Each tool with the Debian package that has it; all that are missing are
# named at once, before anything is built.
missing=
for need in cmake:cmake ninja:ninja-build clang:clang clang++:clang ld.lld:lld python3:python3; do
  command -v "${need%%:*}" >/dev/null 2>&1 || missing+="${missing:+, }${need%%:*} (Debian: ${need#*:})"
done
if [ -n "$missing" ]; then
  echo "build-aar.sh: needs cmake, ninja, clang, ld.lld and python3; missing: $missing" >&2
  exit 1
fi
src=$PWD
out=$(realpath -m "${1:-build/aar}")

libs=()
for abi in arm64-v8a armeabi-v7a x86 x86_64; do
  echo "== android $abi"
  build=$out/build/android-$abi
  # The preset's own build, with the archive beside the shared library; in a
  # directory of its own, so that tests/checks/android/check.sh's is left alone.
  cmake --preset "android-$abi" -B "$build" -DTAZEL_BUILD_STATIC=ON -DTAZEL_RELEASE="${TAZEL_RELEASE:-OFF}" >/dev/null
  cmake --build "$build"
  libs+=(--lib "$abi=$build/libtazel.so,$build/libtazel.a")
done

facts=$out/build/android-arm64-v8a/tazel-facts.env
# shellcheck source=/dev/null
. "$facts"
python3 "$src/packaging/android/aar.py" assemble --version "$TAZEL_VERSION" --name "$TAZEL_RELEASE_NAME" \
  --license "$src/LICENSE" --headers "$src/include" --header-list "$TAZEL_HEADER_LIST" --out "$out" "${libs[@]}"
python3 -m zipfile -l "$out/tazel-$TAZEL_RELEASE_NAME.aar"
