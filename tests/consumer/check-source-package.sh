#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release: `cmake --build <build> --target package_source` writes
# tazel-<version>.tar.gz, git archive of the commit checked out
# (cmake/TazelSourceArchive.cmake).  Two runs must give the same bytes; the
# archive must hold exactly the files of that commit, under
# tazel-<version>/; unpacked, it must configure, build and install as a
# packager would, and pass the README's command 2.  TAZEL_VERSION comes
# from the environment (tests/checks; by hand, source build/checks/tazel-facts.env).
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-source-package: $*" >&2; exit 1; }
quiet() {  # quiet LOG COMMAND...: run it, show its output only if it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { tail -n 40 "$log"; fail "failed: $*"; }
}
git -C "$src" rev-parse --verify -q HEAD >/dev/null || fail "needs a git checkout of tazel with a commit"
name=tazel-${TAZEL_VERSION:?no facts: set -a; . build/checks/tazel-facts.env; set +a}

echo "-- cmake --build build --target package_source, twice"
quiet "$work/package.log" cmake -S "$src" -B "$work/build" -G "${CMAKE_GENERATOR:-Ninja}"
archive=$work/build/$name.tar.gz
sums=()
for run in 1 2; do
  quiet "$work/package.log" cmake --build "$work/build" --target package_source
  [ -f "$archive" ] || fail "no $name.tar.gz in the build tree: $(ls "$work/build")"
  sums+=("$(sha256sum < "$archive" | cut -d' ' -f1)")
  echo "   run $run: $name.tar.gz, $(stat -c %s "$archive") bytes, sha256 ${sums[-1]}"
  rm "$archive"
done
[ "${sums[0]}" = "${sums[1]}" ] || fail "two runs on one commit gave different archives"
cmake --build "$work/build" --target package_source > "$work/package.log" 2>&1

echo "-- its listing against git ls-tree HEAD"
tar -tzf "$archive" | grep -v '/$' > "$work/listing"
if grep -v "^$name/" "$work/listing"; then fail "entries outside $name/ (above)"; fi
sed "s|^$name/||" "$work/listing" | sort > "$work/archived"
git -C "$src" ls-tree -r --name-only HEAD | sort > "$work/expected"
diff "$work/expected" "$work/archived" > "$work/diff" || { cat "$work/diff"; fail "the archive differs from HEAD (above)"; }
files=$(wc -l < "$work/archived")
echo "   $files files: those of HEAD, nothing else"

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
echo "   cmake --workflow --preset test: $(grep -E '[0-9]+% tests passed' "$work/test.log" | tail -1)"
