#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release: `cmake --build <build> --target package_source` must
# write tazel-<version>.tar.gz holding every file that git tracks (those of
# include/, src/, cmake/, the top-level CMakeLists.txt, README.md, LICENSE
# and CHANGELOG.md named on the way), under tazel-<version>/, and nothing
# else: no build tree, no version-control data.  Untracked files that git
# does not ignore count as sources, as in a working tree about to be
# committed.  Then the unpacked archive, by itself, must configure, build
# and install as a packager would, and pass the README's command 2.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-source-package: $*" >&2; exit 1; }
quiet() {  # quiet LOG COMMAND...: run it, show its output only if it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { tail -n 40 "$log"; fail "failed: $*"; }
}
if ! command -v git >/dev/null || ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  fail "needs git and a git checkout of tazel, to know the tracked files"
fi

version_part() { sed -n "s/^#define TAZEL_VERSION_$1 \\([0-9]*\\)\$/\\1/p" "$src/include/tazel.h"; }
version=$(version_part MAJOR).$(version_part MINOR).$(version_part PATCH)
name=tazel-$version

echo "-- cmake --build build --target package_source"
quiet "$work/package.log" cmake -S "$src" -B "$work/build" -G "${CMAKE_GENERATOR:-Ninja}"
quiet "$work/package.log" cmake --build "$work/build" --target package_source
archive=$work/build/$name.tar.gz
[ -f "$archive" ] || fail "no $name.tar.gz in the build tree: $(ls "$work/build")"
echo "   $name.tar.gz, $(stat -c %s "$archive") bytes"

echo "-- its listing"
tar -tzf "$archive" > "$work/listing"
if grep -v "^$name/" "$work/listing"; then fail "entries outside $name/ (above)"; fi
sed -n "s|^$name/||p" "$work/listing" | grep -v '/$' | grep -v '^$' | sort > "$work/archived"
# Tracked files still present, and untracked ones that git does not ignore,
# outside any build tree (a directory holding a CMakeCache.txt).
(cd "$src" && find . -name .git -prune -o -name CMakeCache.txt -printf '%h/\n' | sed 's|^\./||') > "$work/trees"
(cd "$src" && { git ls-files --cached; git ls-files --others --exclude-standard; } |
  while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done | sort -u |
  awk -v trees="$work/trees" '
    BEGIN { while ((getline t < trees) > 0) tree[++n] = t }
    { for (i = 1; i <= n; i++) if (index($0, tree[i]) == 1) next; print }') > "$work/expected"
missing=$(comm -23 "$work/expected" "$work/archived")
extra=$(comm -13 "$work/expected" "$work/archived")
[ -z "$missing" ] || fail "missing from the archive:"$'\n'"$missing"
[ -z "$extra" ] || fail "in the archive but not a source file:"$'\n'"$extra"
named=0
for path in include src cmake CMakeLists.txt README.md LICENSE CHANGELOG.md; do
  n=$(cd "$src" && git ls-files -- "$path" | wc -l)
  [ "$n" -gt 0 ] || fail "git tracks nothing at $path"
  named=$((named + n))
  echo "   $path: $n tracked, all archived"
done
files=$(wc -l < "$work/archived")
echo "   $files files: every source file, nothing else"

echo "-- the unpacked archive: configure, build, install, command 2"
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
tree=$work/unpacked/$name
quiet "$work/plain.log" cmake -S "$tree" -B "$tree/build/plain"
quiet "$work/plain.log" cmake --build "$tree/build/plain"
quiet "$work/plain.log" cmake --install "$tree/build/plain" --prefix "$work/prefix"
[ -f "$work/prefix/include/tazel.h" ] || fail "the install holds no include/tazel.h"
echo "   configured, built and installed ($(cd "$work/prefix" && find . -type f -o -type l | wc -l) files)"
(cd "$tree" && cmake --workflow --preset test) > "$work/test.log" 2>&1 || { tail -n 40 "$work/test.log"; fail "command 2 failed"; }
passed=$(grep -E '[0-9]+% tests passed' "$work/test.log" | tail -1)
echo "   cmake --workflow --preset test: $passed"
echo "source package: $name.tar.gz holds all $files source files ($named of include/, src/, cmake/ and the top-level files); unpacked, it builds, installs and $passed"
