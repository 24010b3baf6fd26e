#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs a program against tazel each way the README shows:
#   - the README's install command, run as it stands (only the prefix and the
#     build directory point into a scratch directory), shared and static;
#   - find_package(tazel) from each install;
#   - the README's pkg-config line from each install, run without
#     LD_LIBRARY_PATH (the rpath finds the library);
#   - a parent project embedding tazel with add_subdirectory and with
#     FetchContent, building a library of its own, installing its program
#     with tazel and running it from the install.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
generator=${CMAKE_GENERATOR:-Ninja}
consumers=0

# The fenced block after the README line holding the marker text.
readme_block() {
  awk -v marker="$1" '
    index($0, marker) { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$src/README.md"
}
install_cmd=$(readme_block "<!-- install command")
pkgconfig_cmd=$(readme_block "<!-- pkg-config command")
if [ -z "$install_cmd" ] || [ -z "$pkgconfig_cmd" ]; then
  echo "README.md: install or pkg-config block not found" >&2
  exit 1
fi

ran() {  # ran LABEL PROGRAM: run it and count it
  echo "   $1: $("$2")"
  consumers=$((consumers + 1))
}

for kind in shared static; do
  prefix="$work/$kind/prefix"
  echo "-- $kind: the README's install command"
  cmd=${install_cmd//\/opt\/tazel/$prefix}
  cmd=${cmd//build\/install/$work/$kind/build}
  if [ $kind = static ]; then
    cmd=${cmd/-DCMAKE_BUILD_TYPE=Release/-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF}
  fi
  while IFS= read -r line; do echo "   \$ $line"; done <<< "$cmd"
  (cd "$src" && eval "$cmd") > "$work/$kind.log" 2>&1 || { cat "$work/$kind.log"; exit 1; }
  (cd "$prefix" && find . -type f -o -type l | sort | sed 's/^/   /')

  echo "-- $kind: find_package(tazel CONFIG)"
  cmake -S "$src/tests/consumer" -B "$work/$kind/consumer" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
  cmake --build "$work/$kind/consumer" >/dev/null
  LD_LIBRARY_PATH="$prefix/lib" ran find_package "$work/$kind/consumer/consumer"

  echo "-- $kind: the README's pkg-config line"
  pcdir=$(find "$prefix" -name tazel.pc -printf '%h\n')
  cmd=${pkgconfig_cmd//\/opt\/tazel\/lib\/pkgconfig/$pcdir}
  cmd=${cmd//app.c/$src/tests/consumer/consumer.c -std=c99 -Wall -Wextra -Werror}
  cmd=${cmd//-o app/-o $work/$kind/pc-consumer}
  (cd "$work" && eval "$cmd")
  ran pkg-config "$work/$kind/pc-consumer"
  if [ $kind = static ] && readelf -d "$work/$kind/pc-consumer" | grep -q libtazel; then
    echo "static consumer depends on libtazel.so" >&2
    exit 1
  fi
done

for mode in add_subdirectory FetchContent; do
  for shared in default OFF; do
    dir="$work/parent-$mode-$shared"
    echo "-- $mode, BUILD_SHARED_LIBS $shared: a parent project installs its program with tazel"
    args=()
    [ $shared = default ] || args+=("-DBUILD_SHARED_LIBS=$shared")
    cmake -S "$src/tests/consumer/parent" -B "$dir/build" -G "$generator" -DTAZEL_SOURCE="$src" \
      -DTAZEL_MODE=$mode -DCMAKE_INSTALL_PREFIX="$dir/prefix" "${args[@]}" > "$dir.log" 2>&1 ||
      { cat "$dir.log"; exit 1; }
    grep -- '-- parent:' "$dir.log" | sed 's/^-- /   /'
    cmake --build "$dir/build" >/dev/null
    cmake --install "$dir/build" >/dev/null
    ran "installed app" "$dir/prefix/bin/app"
  done
done
echo "install check: $consumers consumers built and run"
