#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages (packaging/debian), built and checked:
#   - the packaging agrees with the facts: debian/changelog's upstream
#     version is TAZEL_VERSION, the library package is named after the
#     SONAME (libtazel.so.<SOVERSION>: libtazel<SOVERSION>) in control, in its files and in
#     the symbols file, which lists TAZEL_EXPORT_COUNT symbols, and
#     debian/copyright carries LICENSE's text;
#   - packaging/build-deb.sh builds them into OUTDIR (dh_makeshlibs fails
#     the build when the library's exports differ from the symbols file);
#   - each package holds what it must and nothing else (every header of
#     TAZEL_HEADER_LIST in libtazel-dev, no HTML manual, no upstream doc
#     directory), its binaries stripped, with the ldconfig
#     trigger, shlibs, symbols, Multi-Arch and Depends it must have;
#   - libtazel-dev's archive stays inside a library or program that links
#     it (tests/checks/embed/check.sh);
#   - lintian --pedantic (with info and experimental tags) reports no error
#     and no warning; an overridden tag is shown with its reason.
#   tests/checks/debian/check-packages.sh [OUTDIR]   (default $TAZEL_BINARY_DIR/debian)
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
deb=$src/packaging/debian
for v in TAZEL_VERSION TAZEL_SOVERSION TAZEL_SONAME TAZEL_EXPORT_COUNT TAZEL_HEADER_LIST; do
  if [ -z "${!v:-}" ]; then
    echo "debian: $v is not set (run through ctest, or: set -a; . build/checks/tazel-facts.env; set +a)" >&2
    exit 2
  fi
done
out=${1:-${TAZEL_BINARY_DIR:?TAZEL_BINARY_DIR is not set}/debian}
fail() { echo "debian: $*" >&2; exit 1; }
start=$SECONDS

# ---------------------------------------------------------------- the facts
lib=libtazel$TAZEL_SOVERSION   # Debian's name for the package of libtazel.so.$TAZEL_SOVERSION
[ "$TAZEL_SONAME" = "libtazel.so.$TAZEL_SOVERSION" ] || fail "SONAME $TAZEL_SONAME is not libtazel.so.$TAZEL_SOVERSION"
version=$(dpkg-parsechangelog -l "$deb/changelog" -S Version)
[ "${version%-*}" = "$TAZEL_VERSION" ] ||
  fail "packaging/debian/changelog is at upstream version ${version%-*}, the tree at $TAZEL_VERSION: add an entry (dch -v $TAZEL_VERSION-1)"
packages=$(sed -n 's/^Package: *//p' "$deb/control" | sort | paste -sd ' ')
[ "$packages" = "$(printf '%s\n' "$lib" libtazel-dev | sort | paste -sd ' ')" ] ||
  fail "packaging/debian/control has the packages '$packages', not $lib and libtazel-dev (the SONAME is $TAZEL_SONAME)"
grep -qx "Depends: $lib (= \${binary:Version}), \${misc:Depends}" "$deb/control" ||
  fail "packaging/debian/control: libtazel-dev does not depend on exactly this build of $lib"
for f in "$lib.install" "$lib.symbols" libtazel-dev.install; do
  [ -f "$deb/$f" ] || fail "packaging/debian/$f is missing (the files follow the package names)"
done
head -n 1 "$deb/$lib.symbols" | grep -qx "$TAZEL_SONAME $lib #MINVER#" ||
  fail "packaging/debian/$lib.symbols does not start with '$TAZEL_SONAME $lib #MINVER#'"
grep -qx '\* Build-Depends-Package: libtazel-dev' "$deb/$lib.symbols" ||
  fail "packaging/debian/$lib.symbols has no 'Build-Depends-Package: libtazel-dev'"
symbols=$(grep -c '^ ' "$deb/$lib.symbols")
[ "$symbols" = "$TAZEL_EXPORT_COUNT" ] ||
  fail "packaging/debian/$lib.symbols lists $symbols symbols, the header exports $TAZEL_EXPORT_COUNT"
# The license text, as debian/copyright indents it, against LICENSE from its first paragraph on.
license=$(awk 'f || /^Permission/ { f = 1; print }' "$src/LICENSE")
copyright=$(awk '/^License: MIT$/ { n++ } n == 2 && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }' "$deb/copyright")
[ "$license" = "$copyright" ] || fail "packaging/debian/copyright's MIT text differs from LICENSE"
echo "-- packaging: $version, packages $lib and libtazel-dev, $symbols symbols of $TAZEL_SONAME"

# ---------------------------------------------------------------- the build
rm -rf "$out"
mkdir -p "$out"
"$src/packaging/build-deb.sh" "$out" > "$out/build.log" 2>&1 || { tail -n 60 "$out/build.log"; fail "the package build failed (log: $out/build.log)"; }
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
ma=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdeb=$out/${lib}_${version}_$arch.deb
devdeb=$out/libtazel-dev_${version}_$arch.deb
changes=$out/tazel_${version}_$arch.changes
for f in "$libdeb" "$devdeb" "$out/$lib-dbgsym_${version}_$arch.deb" "$changes"; do
  [ -f "$f" ] || fail "the build wrote no $(basename "$f")"
done
grep -q "dpkg-gensymbols" "$out/build.log" && fail "dpkg-gensymbols complained (log: $out/build.log)"
echo "-- built in $((SECONDS - start)) s: $(cd "$out" && printf '%s ' *.deb)"

# ---------------------------------------------------------------- the contents
# contents DEB: its files and links, one a line ("path" or "path -> target").
contents() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' | sort
}
# holds DEB PATTERN...: every entry matches one of the patterns and each pattern matches an entry.
holds() {
  local debfile=$1 entry pattern found; shift
  local -a entries
  mapfile -t entries < <(contents "$debfile")
  for entry in "${entries[@]}"; do
    found=
    for pattern in "$@"; do
      # shellcheck disable=SC2053  # the pattern is a glob
      [[ $entry == $pattern ]] && { found=1; break; }
    done
    [ -n "$found" ] || fail "$(basename "$debfile") holds $entry, which it must not"
  done
  for pattern in "$@"; do
    found=
    for entry in "${entries[@]}"; do
      # shellcheck disable=SC2053
      [[ $entry == $pattern ]] && { found=1; break; }
    done
    [ -n "$found" ] || fail "$(basename "$debfile") has nothing that matches $pattern"
  done
}
l=./usr/lib/$ma
mapfile -t headers < <(sed 's|^|./usr/include/|' "$TAZEL_HEADER_LIST")
holds "$libdeb" "$l/libtazel.so.$TAZEL_VERSION" "$l/$TAZEL_SONAME -> libtazel.so.$TAZEL_VERSION" \
  "./usr/share/doc/$lib/copyright" "./usr/share/doc/$lib/changelog.gz" "./usr/share/doc/$lib/changelog.Debian.gz"
holds "$devdeb" "${headers[@]}" "$l/libtazel.a" "$l/libtazel.so -> $TAZEL_SONAME" \
  "$l/cmake/tazel/tazelConfig.cmake" "$l/cmake/tazel/tazelConfigVersion.cmake" \
  "$l/cmake/tazel/tazel-shared-targets*.cmake" "$l/cmake/tazel/tazel-static-targets*.cmake" \
  "$l/pkgconfig/tazel.pc" \
  ./usr/share/doc/libtazel-dev/copyright ./usr/share/doc/libtazel-dev/changelog.gz \
  ./usr/share/doc/libtazel-dev/changelog.Debian.gz ./usr/share/doc/libtazel-dev/README.md.gz

x=$out/extract
rm -rf "$x" && mkdir -p "$x"
dpkg-deb -R "$libdeb" "$x/lib"
dpkg-deb -R "$devdeb" "$x/dev"
so=$x/lib/usr/lib/$ma/libtazel.so.$TAZEL_VERSION
readelf -SW "$so" | grep -qE ' \.(symtab|debug_[a-z]+) ' && fail "$(basename "$so") is not stripped"
readelf -SW "$x/dev/usr/lib/$ma/libtazel.a" | grep -qE ' \.debug_[a-z]+ ' && fail "libtazel.a carries debug sections"
readelf -d "$so" | grep -q "Library soname: \[$TAZEL_SONAME\]" || fail "$(basename "$so") has not the SONAME $TAZEL_SONAME"
grep -qx 'activate-noawait ldconfig' "$x/lib/DEBIAN/triggers" || fail "$lib has no ldconfig trigger"
[ ! -e "$x/lib/DEBIAN/postinst" ] || ! grep -q ldconfig "$x/lib/DEBIAN/postinst" || fail "$lib's postinst calls ldconfig itself"
grep -qx "libtazel $TAZEL_SOVERSION $lib (>= $TAZEL_VERSION)" "$x/lib/DEBIAN/shlibs" || fail "$lib's shlibs: $(cat "$x/lib/DEBIAN/shlibs")"
head -n 1 "$x/lib/DEBIAN/symbols" | grep -qx "$TAZEL_SONAME $lib #MINVER#" || fail "$lib has no symbols file for $TAZEL_SONAME"
field() { dpkg-deb -f "$1" "$2"; }
for d in "$libdeb" "$devdeb"; do
  [ "$(field "$d" Multi-Arch)" = same ] || fail "$(basename "$d") is not Multi-Arch: same"
  [ -n "$(field "$d" Maintainer)" ] || fail "$(basename "$d") has no maintainer"
  [ "$(field "$d" Description | sed -n '2,$p' | grep -c .)" -ge 2 ] || fail "$(basename "$d") has no extended description"
done
depends=$(field "$libdeb" Depends)
[[ $depends == *"libc6 (>= "* ]] || fail "$lib depends on '$depends': no libc6 from shlibdeps"
echo "-- $lib: $(field "$libdeb" Depends); Multi-Arch: same; trigger: $(grep -v '^#' "$x/lib/DEBIAN/triggers")"
echo "-- libtazel-dev: $(field "$devdeb" Depends); Multi-Arch: same"
for d in "$libdeb" "$devdeb"; do
  echo "-- $(basename "$d"):"
  contents "$d" | sed 's/^/   /'
done

# ---------------------------------------------------------------- the archive
# libtazel-dev's libtazel.a stays inside what links it: a shared library and
# a program built on it with Debian's flags export no tazel function, and
# two such libraries in one process each run their own copy.
read -ra cflags <<< "$(dpkg-buildflags --get CFLAGS)"
read -ra ldflags <<< "$(dpkg-buildflags --get LDFLAGS)"
echo "-- libtazel-dev's libtazel.a, linked into a shared library and a program:"
"$src/tests/checks/embed/check.sh" "libtazel.a, dpkg-buildflags" "$out/embed" "$x/dev/usr/lib/$ma/libtazel.a" \
  "$x/dev/usr/include" cc "${cflags[@]}" "${ldflags[@]}"

# ---------------------------------------------------------------- lintian
echo "-- lintian --pedantic --display-info --display-experimental --show-overrides $(basename "$changes")"
status=0
# (With --show-overrides, --fail-on warning would count the overridden ones:
# lintian fails on errors, and the listing is searched for the warnings.)
lintian --pedantic --display-info --display-experimental --show-overrides --fail-on error \
  "$changes" > "$out/lintian.log" 2>&1 || status=$?
grep -v '^running with root privileges' "$out/lintian.log" | sed 's/^/   /' || true
if [ "$status" -ne 0 ] || grep -qE '^[EW]: ' "$out/lintian.log"; then
  fail "lintian reports errors or warnings (status $status)"
fi
tags=$(grep -cE '^[IPX]: ' "$out/lintian.log" || true)
overridden=$(grep -cE '^O: ' "$out/lintian.log" || true)
echo "debian packages: built and checked, lintian: 0 errors, 0 warnings, $tags info/pedantic/experimental, $overridden overridden ($((SECONDS - start)) s)"
