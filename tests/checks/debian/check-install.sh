#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian packages on a system, as a user takes them: dpkg -i of
# libtazel<SOVERSION> and libtazel-dev from DEBDIR, the ldconfig trigger,
# every header of TAZEL_HEADER_LIST in /usr/include and libtazel-dev's, a
# program built with pkg-config and one with find_package(tazel MAJOR.MINOR
# REQUIRED) (tests/checks/install/consumer/, shared and static), each run,
# then dpkg --purge, after which nothing of tazel may remain: the paths under
# /usr, /etc, /opt and /var whose name holds "tazel" are those of before,
# every path dpkg -L listed that did not exist before is gone, dpkg knows
# neither package and the loader's cache has no libtazel.
#   tests/checks/debian/check-install.sh DEBDIR [CONSUMER_SRC]
# It needs root (dpkg -i): as another user it says so and exits 77, which
# CTest counts as skipped.  tests/checks/debian/check-chroot.sh runs it in a
# clean Debian root.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
debs=$(cd "${1:?usage: $0 DEBDIR [CONSUMER_SRC]}" && pwd)
consumer=$(cd "${2:-$here/../install/consumer}" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "debian: skipped: installing the packages with dpkg -i needs root (CI runs as root)"
  exit 77
fi
: "${TAZEL_VERSION:?TAZEL_VERSION is not set}" "${TAZEL_SONAME:?TAZEL_SONAME is not set}"
: "${TAZEL_SOVERSION:?TAZEL_SOVERSION is not set}" "${TAZEL_HEADER_LIST:?TAZEL_HEADER_LIST is not set}"
lib=libtazel$TAZEL_SOVERSION
mapfile -t headers < "$TAZEL_HEADER_LIST"
fail() { echo "debian: $*" >&2; exit 1; }
work=$(mktemp -d)
installed=
cleanup() {
  # A failure after the install leaves the system as it found it.
  if [ -n "$installed" ]; then dpkg --purge libtazel-dev "$lib" > /dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

status_of() { dpkg-query -W -f '${db:Status-Abbrev}' "$1" 2> /dev/null || true; }
for p in "$lib" libtazel-dev; do
  case $(status_of "$p") in
    "" | un*) ;;
    *) fail "$p is already on this system ($(status_of "$p")): purge it first, this check installs and purges its own" ;;
  esac
done
set -- "$debs"/"${lib}"_*.deb "$debs"/libtazel-dev_*.deb
for f in "$@"; do [ -f "$f" ] || fail "no package $f"; done

# Every path whose name holds tazel, where packages put files.
tazel_paths() { find /usr /etc /opt /var -path /var/tmp -prune -o -path '*tazel*' -print 2> /dev/null | sort; }
tazel_paths > "$work/before"
echo "-- before: $(wc -l < "$work/before") paths with tazel in their name under /usr /etc /opt /var"
sed 's/^/   /' "$work/before"

# The paths the packages bring: those they hold that are not there yet.
for f in "$@"; do dpkg-deb -c "$f"; done | awk '{ sub(/^\./, "", $6); sub(/\/$/, "", $6); if ($6 != "") print $6 }' |
  sort -u | while IFS= read -r f; do if [ ! -e "$f" ] && [ ! -L "$f" ]; then echo "$f"; fi; done > "$work/brought"
echo "-- the packages bring $(wc -l < "$work/brought") paths, none of them here yet"
sed 's/^/   /' "$work/brought"

echo "-- dpkg -i $(basename "$1") $(basename "$2")"
installed=1
dpkg -i "$@" 2>&1 | sed 's/^/   /'
for p in "$lib" libtazel-dev; do
  [ "$(status_of "$p")" = "ii " ] || fail "$p is not installed after dpkg -i ($(status_of "$p"))"
done
# The same search while installed must see them (and dpkg's own records).
tazel_paths > "$work/during"
echo "-- installed: $(wc -l < "$work/during") paths with tazel in their name under /usr /etc /opt /var"
sed 's/^/   /' "$work/during"
grep -qx "/usr/lib/[^/]*/$TAZEL_SONAME" "$work/during" || fail "the search for tazel paths does not see $TAZEL_SONAME"
for p in "$lib" libtazel-dev; do
  echo "-- dpkg -L $p"
  dpkg -L "$p" | sed 's/^/   /'
done
ldconfig -p | grep -F "$TAZEL_SONAME" | sed 's/^/-- ldconfig (the trigger): /' || fail "the loader's cache has no $TAZEL_SONAME after the install"
for h in "${headers[@]}"; do
  [[ -f /usr/include/$h && $(dpkg -S "/usr/include/$h" 2> /dev/null) == libtazel-dev:* ]] ||
    fail "/usr/include/$h is not installed by libtazel-dev"
done
echo "-- the ${#headers[@]} headers of $(basename "$TAZEL_HEADER_LIST") in /usr/include, libtazel-dev's"

# -------------------------------------------------------------- consumers
unset PKG_CONFIG_PATH CMAKE_PREFIX_PATH LD_LIBRARY_PATH
cd "$work"
cp "$consumer/consumer.c" app.c
echo "-- pkg-config --modversion --cflags --libs tazel"
echo "   $(pkg-config --modversion tazel) | $(pkg-config --cflags --libs tazel)"
# shellcheck disable=SC2046  # the flags are words
cc app.c $(pkg-config --cflags --libs tazel) -o app-pkgconfig
readelf -d app-pkgconfig | grep -q "(NEEDED).*\[$TAZEL_SONAME\]" || fail "app-pkgconfig does not need $TAZEL_SONAME"
echo "-- cc app.c \$(pkg-config --cflags --libs tazel) -o app-pkgconfig; ./app-pkgconfig"
echo "   $(ldd app-pkgconfig | grep -F libtazel | sed 's/^[[:space:]]*//; s/ (0x.*//')"
echo "   $(./app-pkgconfig)"

generator=Unix\ Makefiles
command -v ninja > /dev/null && generator=Ninja
for kind in shared static; do
  args=() target=tazel::tazel
  [ $kind = static ] && target=tazel::tazel_static args=(-DTAZEL_COMPONENTS=static "-DTAZEL_TARGET=$target")
  cmake -S "$consumer" -B "cmake-$kind" -G "$generator" -DCMAKE_BUILD_TYPE=Release "${args[@]}" > "cmake-$kind.log" 2>&1 ||
    { cat "cmake-$kind.log"; fail "find_package(tazel) failed ($kind)"; }
  cmake --build "cmake-$kind" > "build-$kind.log" 2>&1 || { cat "build-$kind.log"; fail "the $kind consumer did not build"; }
  dir=$(sed -n 's/^tazel_DIR:PATH=//p' "cmake-$kind/CMakeCache.txt")
  case $dir in /usr/lib/*/cmake/tazel) ;; *) fail "find_package found tazel in $dir, not in the package's /usr/lib/<multiarch>/cmake/tazel" ;; esac
  needed=$(readelf -d "cmake-$kind/consumer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')
  if [ $kind = shared ]; then
    [[ " $needed" == *" $TAZEL_SONAME "* ]] || fail "the shared consumer needs '$needed', not $TAZEL_SONAME"
  else
    [[ $needed != *libtazel* ]] || fail "the static consumer needs '$needed'"
  fi
  request=$(sed -n 's/^TAZEL_REQUEST:STRING=//p' "cmake-$kind/CMakeCache.txt")
  echo "-- find_package(tazel $request REQUIRED${args:+ COMPONENTS static}) from $dir, $generator, $target"
  grep -F 'consumer: tazel' "cmake-$kind.log" | sed 's/^-- /   /'
  echo "   NEEDED: $needed"
  echo "   $("cmake-$kind/consumer")"
done
cd /

# -------------------------------------------------------------- purge
echo "-- dpkg --purge libtazel-dev $lib"
dpkg --purge libtazel-dev "$lib" 2>&1 | sed 's/^/   /'
installed=
tazel_paths > "$work/after"
echo "-- after: $(wc -l < "$work/after") paths with tazel in their name under /usr /etc /opt /var"
sed 's/^/   /' "$work/after"
diff -u "$work/before" "$work/after" || fail "the paths with tazel in their name differ from before the install (above)"
left=$(while IFS= read -r f; do if [ -e "$f" ] || [ -L "$f" ]; then echo "$f"; fi; done < "$work/brought")
[ -z "$left" ] || fail "left behind by the purge: $left"
echo "-- none of the $(wc -l < "$work/brought") paths the packages brought is left"
for p in "$lib" libtazel-dev; do
  case $(status_of "$p") in "" | un*) ;; *) fail "dpkg still knows $p ($(status_of "$p"))" ;; esac
done
if ldconfig -p | grep -qF libtazel; then fail "the loader's cache still has libtazel"; fi
echo "debian install: $(wc -l < "$work/brought") paths installed and purged, 3 consumers ran, nothing of tazel remains"
