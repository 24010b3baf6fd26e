#!/usr/bin/env bash
# Installs tazel (shared, then static) into a temporary prefix and builds a
# small C program against each install twice: through find_package and
# through pkg-config.  Runs every program it builds.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for kind in shared static; do
  shared=$([ $kind = shared ] && echo ON || echo OFF)
  prefix="$work/$kind/prefix"
  echo "-- $kind: build and install into $prefix"
  cmake -S "$src" -B "$work/$kind/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=$shared -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$work/$kind/build" >/dev/null
  cmake --install "$work/$kind/build" >/dev/null
  (cd "$prefix" && find . -type f -o -type l | sort | sed 's/^/   /')

  echo "-- $kind: find_package(tazel CONFIG)"
  cmake -S "$src/tests/consumer" -B "$work/$kind/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$kind/consumer" >/dev/null
  LD_LIBRARY_PATH="$prefix/lib" "$work/$kind/consumer/consumer"

  echo "-- $kind: pkg-config"
  libdir=$(find "$prefix" -name tazel.pc -printf '%h\n')
  flags=$(PKG_CONFIG_PATH="$libdir" pkg-config --cflags --libs $([ $kind = static ] && echo --static) tazel)
  if [ $kind = static ]; then
    # Prefer the archive even if the linker would pick a shared object first.
    flags=${flags/-ltazel/-l:libtazel.a}
  fi
  cc -std=c99 -Wall -Wextra -Werror "$src/tests/consumer/consumer.c" $flags -o "$work/$kind/pc-consumer"
  LD_LIBRARY_PATH="$(dirname "$libdir")" "$work/$kind/pc-consumer"
  if [ $kind = static ] && readelf -d "$work/$kind/pc-consumer" | grep -q libtazel; then
    echo "static consumer depends on libtazel.so" >&2
    exit 1
  fi
done
echo "install check: 4 consumers built and run"
