#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian binary packages (libtazel0.2, libtazel-dev and the
# dbgsym package) into OUTDIR: the source tree is copied into
# OUTDIR/tazel-<version>/ (the files git tracks or would track, or the whole
# tree of an unpacked source archive, build trees left out), packaging/debian
# becomes its debian/, and dpkg-buildpackage builds it unsigned.
#   packaging/build-deb.sh OUTDIR
# Parallelism: CMAKE_BUILD_PARALLEL_LEVEL, handed to dpkg as parallel=N.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)

# The upstream version is debian/changelog's, less the Debian revision.
version=$(dpkg-parsechangelog -l "$src/packaging/debian/changelog" -S Version)
upstream=${version%-*}
tree=$out/tazel-$upstream
rm -rf "$tree"
mkdir -p "$tree"
if git -C "$src" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude=./build -cf - . | tar -C "$tree" -xf -
fi
rm -rf "$tree/debian"
cp -r "$src/packaging/debian" "$tree/debian"

opts=${DEB_BUILD_OPTIONS:-}
if [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then
  opts="$opts parallel=$CMAKE_BUILD_PARALLEL_LEVEL"
fi
(cd "$tree" && DEB_BUILD_OPTIONS="${opts# }" dpkg-buildpackage -us -uc -b)
