#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Takes tazel from its AAR the way an app does.  For each ABI: the package
# files a Prefab build writes (packaging/android/aar.py cmake), then the
# consumer's JNI-style libraries on tazel::tazel and tazel::tazel_static,
# built with the project's Android toolchain file.  For arm64-v8a also a
# program on the AAR's libtazel.so, built with the aarch64 Linux toolchain
# and run under qemu-aarch64 as tests/checks/android/check.sh runs the suite.  The
# JNI-style library on tazel::tazel_static exports no tazel function, and the
# arm64-v8a archive embedded in two libraries of one process (under qemu)
# gives each its own copy.
#
#   tests/checks/aar/consume.sh AAR OUT
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
aar=$(realpath "$1")
out=$(realpath -m "$2")
: "${TAZEL_VERSION:?TAZEL_VERSION is not set (set -a; . build/checks/tazel-facts.env)}"
rm -rf "$out"

declare -A triple=([arm64-v8a]=aarch64-linux-android [armeabi-v7a]=armv7a-linux-androideabi
                   [x86]=i686-linux-android [x86_64]=x86_64-linux-android)
for abi in arm64-v8a armeabi-v7a x86 x86_64; do
  echo "== consumer for $abi"
  prefab=$out/prefab/$abi
  python3 "$src/packaging/android/aar.py" cmake "$aar" --abi "$abi" --out "$prefab"
  build=$out/consumer-$abi
  # The NDK's toolchain file names the library architecture; the NDK-free one
  # does not, so it is given here for find_package's lib/<triple>/ paths.
  lib_arch=$(find "$prefab/lib" -mindepth 1 -maxdepth 1 -printf '%f\n')
  cmake -S "$src/tests/checks/aar/consumer" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/android.cmake" \
    -DTAZEL_ANDROID_TRIPLE="${triple[$abi]}21" -DCMAKE_LIBRARY_ARCHITECTURE="$lib_arch" \
    -DCMAKE_PROJECT_INCLUDE="$src/cmake/android-sysroot/stub_libc.cmake" \
    -DTAZEL_PREFAB_ROOT="$prefab" -DTAZEL_VERSION="$TAZEL_VERSION" | grep -- '-- tazel '
  cmake --build "$build"
  for lib in "$build"/libjni_tazel.so "$build"/libjni_tazel_static.so; do
    header=$(llvm-readelf -h "$lib" | sed -n 's/^ *Machine: *//p')
    needed=$(llvm-readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | paste -sd, -)
    # Its own entry point is all it exports: tazel_static's functions are
    # hidden, and on tazel they are libtazel.so's.
    exports=$(llvm-nm -D --defined-only "$lib")
    grep -q ' T aar_consumer_checksum$' <<< "$exports" || { echo "$lib does not export aar_consumer_checksum" >&2; exit 1; }
    tazel_exports=$(grep -cE ' [A-Za-z] tazelw?_' <<< "$exports" || true)
    echo "   $(basename "$lib"): $header, NEEDED $needed, exports $tazel_exports tazel symbols"
    [ "$tazel_exports" = 0 ] || { echo "$lib exports tazel's functions" >&2; exit 1; }
  done
done

echo "== program on the arm64-v8a libtazel.so, under qemu-aarch64"
stand_in=$out/bionic-libc
mkdir -p "$stand_in"
# As in tests/checks/android/check.sh: an empty libc.so satisfies the library's NEEDED
# entry on glibc, and the symbols come from the libc.so.6 the program loads.
aarch64-linux-gnu-gcc -shared -nostdlib -Wl,-soname,libc.so -x c /dev/null -o "$stand_in/libc.so"
build=$out/program-arm64-v8a
# A glibc build (its own library architecture), so the same package files
# are named by tazel_DIR.
cmake -S "$src/tests/checks/aar/consumer" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchains/aarch64-linux-gnu.cmake" \
  -DTAZEL_AAR_PROGRAM=ON -DTAZEL_BIONIC_STAND_IN="$stand_in" \
  -Dtazel_DIR="$out/prefab/arm64-v8a/lib/aarch64-linux-android/cmake/tazel" \
  -DTAZEL_VERSION="$TAZEL_VERSION" | grep -- '-- tazel '
cmake --build "$build"
lib_dir=$out/prefab/arm64-v8a/aar/prefab/modules/tazel/libs/android.arm64-v8a
qemu-aarch64 -L /usr/aarch64-linux-gnu -E "LD_LIBRARY_PATH=$stand_in:$lib_dir" "$build/aar_program"

# The arm64-v8a tazel_static archive in two shared libraries and a program
# (tests/checks/embed/check.sh), built with the aarch64 Linux toolchain and run
# under qemu-aarch64: none exports tazel, and each library runs its own copy.
echo "== the arm64-v8a tazel_static archive, embedded twice in one process, under qemu-aarch64"
NM=aarch64-linux-gnu-nm "$src/tests/checks/embed/check.sh" --run-with "qemu-aarch64 -L /usr/aarch64-linux-gnu" \
  "tazel_static, arm64-v8a" "$out/embed-arm64-v8a" \
  "$out/prefab/arm64-v8a/aar/prefab/modules/tazel_static/libs/android.arm64-v8a/libtazel.a" \
  "$src/include" aarch64-linux-gnu-gcc -O2
