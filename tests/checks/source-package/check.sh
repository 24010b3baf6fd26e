#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source release: `cmake --build <build> --target package_source` writes
# tazel-<name>.tar.gz, git archive of the commit checked out
# (cmake/TazelSourceArchive.cmake), <name> the version and the commit.  Two
# runs must give the same bytes; the archive must hold exactly the files of
# that commit and its .tazel-release, under tazel-<name>/; unpacked, it must
# configure, build and install as a packager would (every header of its
# include/ installed), and pass the suite.
# Then the release names, in a throwaway clone of the work tree: only a
# commit "Release <version>" configured with TAZEL_RELEASE=ON names its
# archive tazel-<version>.tar.gz, its unpacked archive keeps the name, and a
# later commit is refused the name and carries its own.  TAZEL_VERSION comes
# from the environment (tests/checks; by hand, source build/checks/tazel-facts.env).
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-source-package: $*" >&2; exit 1; }
quiet() {  # quiet LOG COMMAND...: run it, show its output only if it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { tail -n 40 "$log"; fail "failed: $*"; }
}
git -C "$src" rev-parse --verify -q HEAD >/dev/null || fail "needs a git checkout of tazel with a commit"
version=${TAZEL_VERSION:?no facts: set -a; . build/checks/tazel-facts.env; set +a}
name=tazel-$version+g$(git -C "$src" rev-parse --short=7 HEAD)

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
{ git -C "$src" ls-tree -r --name-only HEAD; echo .tazel-release; } | sort > "$work/expected"
diff "$work/expected" "$work/archived" > "$work/diff" || { cat "$work/diff"; fail "the archive differs from HEAD (above)"; }
files=$(wc -l < "$work/archived")
marker=$(tar -xzOf "$archive" "$name/.tazel-release" | tr '\n' ' ')
[ "$marker" = "${name#tazel-} $(git -C "$src" rev-parse HEAD) " ] || fail "$name/.tazel-release holds '$marker'"
echo "   $files files: those of HEAD and .tazel-release ($marker)"

echo "-- the unpacked archive: configure, build, install, the suite"
mkdir "$work/unpacked"
tar -xzf "$archive" -C "$work/unpacked"
tree=$work/unpacked/$name
quiet "$work/plain.log" cmake -S "$tree" -B "$tree/build/plain"
quiet "$work/plain.log" cmake --build "$tree/build/plain"
quiet "$work/plain.log" cmake --install "$tree/build/plain" --prefix "$work/prefix"
[ -f "$work/prefix/include/tazel.h" ] || fail "the install holds no include/tazel.h"
# Every header of the archive's include/, in its folder (tazel/engine/...).
headers() { (cd "$1" && find . -type f | LC_ALL=C sort); }
[ "$(headers "$tree/include")" = "$(headers "$work/prefix/include")" ] ||
  fail "the install's include/ holds $(headers "$work/prefix/include" | paste -sd ' '), the archive's $(headers "$tree/include" | paste -sd ' ')"
echo "   configured, built and installed ($(cd "$work/prefix" && find . -type f -o -type l | wc -l) files)"
(cd "$tree" && cmake --workflow --preset test) > "$work/test.log" 2>&1 || { tail -n 40 "$work/test.log"; fail "the suite failed"; }
echo "   cmake --workflow --preset test: $(grep -E '[0-9]+% tests passed' "$work/test.log" | tail -1)"

echo "-- release names, in a throwaway clone"
clone=$work/clone
git clone -q --no-tags "$src" "$clone"  # its tags would point away from the commits made here
# The work tree as it stands, so that the naming code under test is this tree's.
(cd "$src" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -C "$clone" -xf -
commit() { git -C "$clone" -c user.name=check -c user.email=check@invalid add -A &&
           git -C "$clone" -c user.name=check -c user.email=check@invalid commit -q --allow-empty -m "$1"; }
# package_in DIR ARGS...: configure DIR's tree into DIR/build with ARGS, make
# the archive and print its file name.
package_in() {
  local dir=$1; shift
  quiet "$work/names.log" cmake -S "$dir" -B "$dir/build" -G "${CMAKE_GENERATOR:-Ninja}" "$@"
  quiet "$work/names.log" cmake --build "$dir/build" --target package_source
  (cd "$dir/build" && ls tazel-*.tar.gz)
}
commit "Release $version"
got=$(package_in "$clone" -DTAZEL_RELEASE=ON)
[ "$got" = "tazel-$version.tar.gz" ] || fail "the release commit with TAZEL_RELEASE=ON wrote $got"
echo "   'Release $version', TAZEL_RELEASE=ON: $got"
mkdir "$work/release" && tar -xzf "$clone/build/$got" -C "$work/release"
quiet "$work/names.log" cmake -S "$work/release/tazel-$version" -B "$work/release/build" -G "${CMAKE_GENERATOR:-Ninja}"
grep -qx "TAZEL_RELEASE_NAME=$version" "$work/release/build/tazel-facts.env" ||
  fail "the unpacked release archive names itself $(grep RELEASE_NAME "$work/release/build/tazel-facts.env")"
echo "   its unpacked archive: $(grep RELEASE_NAME "$work/release/build/tazel-facts.env")"
git -C "$clone" tag -a "v$version" -m "tazel $version"
rm -rf "$clone/build"
echo "later change" >> "$clone/CHANGELOG.md"
commit "A change after the release"
if cmake -S "$clone" -B "$clone/build" -DTAZEL_RELEASE=ON > "$work/refused.log" 2>&1; then
  fail "TAZEL_RELEASE=ON was accepted on a commit after the release"
fi
grep -q "not the release commit" "$work/refused.log" || { cat "$work/refused.log"; fail "no reason given for the refusal"; }
grep -q "the tag v$version is on" "$work/refused.log" || { cat "$work/refused.log"; fail "the tag on another commit was not named"; }
echo "   the next commit, TAZEL_RELEASE=ON: refused:"
sed -n 's/^    /     /p' "$work/refused.log"
rm -rf "$clone/build"
later=tazel-$version+g$(git -C "$clone" rev-parse --short=7 HEAD).tar.gz
got=$(package_in "$clone")
[ "$got" = "$later" ] || fail "the commit after the release wrote $got, not $later"
echo "   the next commit: $got"
