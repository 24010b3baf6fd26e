#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds and runs a program against tazel each way the README shows:
#   - the README's install command, run as it stands (only the prefix and the
#     build directory point into a scratch directory), shared and static;
#     find_package(tazel) and the README's pkg-config line from each install,
#     run without LD_LIBRARY_PATH (the rpath finds the library);
#   - the pkg-config line from a prefix given at install time
#     (cmake --install --prefix), from a DESTDIR stage and from a /usr
#     install with the multiarch libdir, staged (no root needed); tazel.pc
#     must state the real prefix, and pkg-config print plain paths without
#     the system directories;
#   - a Runtime-only install: the versioned library, its SONAME link and
#     the license;
#   - both kinds from one build in one prefix, and a static install followed
#     by a shared one into one prefix: find_package through tazel::tazel,
#     tazel::tazel_shared and tazel::tazel_static, and the pkg-config lines
#     for the shared library and for the archive;
#   - Debug and Release of a multi-config build installed into one prefix;
#   - a parent project embedding tazel with add_subdirectory and with
#     FetchContent, building a library of its own, installing its program
#     with tazel and running it from the install;
#   - the static archives (the static install, add_subdirectory's, the
#     TAZEL_LTO ones of clang and gcc) stay inside what links them: no tazel
#     function exported, each copy its own (tests/checks/embed/check.sh), and
#     TAZEL_STATIC_EXPORTS=ON exporting them again.
# Each program must link the kind it asked for: TAZEL_SONAME, or no libtazel
# at all.  Each install's include/ holds exactly the headers of
# TAZEL_HEADER_LIST, in their folders, and tazel.hpp compiles from it alone;
# the list names every header of the tree's include/.  The facts
# (TAZEL_VERSION, TAZEL_SONAME, TAZEL_HEADER_LIST) come from the environment,
# as CTest gives them (tests/checks): by hand,
#   set -a; . build/checks/tazel-facts.env; set +a
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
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
archive_cmd=$(readme_block "<!-- pkg-config archive command")
if [ -z "$install_cmd" ] || [ -z "$pkgconfig_cmd" ] || [ -z "$archive_cmd" ]; then
  echo "README.md: install, pkg-config or archive block not found" >&2
  exit 1
fi

soname=${TAZEL_SONAME:?no facts: set -a; . build/checks/tazel-facts.env; set +a}
header_list=${TAZEL_HEADER_LIST:?no facts: set -a; . build/checks/tazel-facts.env; set +a}
echo "-- tazel $TAZEL_VERSION: SONAME $soname, $(wc -l < "$header_list") headers"

fail() { echo "check-install: $*" >&2; exit 1; }
quiet() {  # quiet LOG COMMAND...: run it, show its output only if it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { cat "$log"; fail "failed: $*"; }
}
tree() { (cd "$1" && find . -type f -o -type l | sort | sed 's/^\.\//   /'); }
libdir_of() { dirname "$(find "$1" -name 'libtazel*' -print -quit)"; }

# linked PROGRAM KIND: the program needs the shared library by its SONAME
# (KIND shared, or shared=SONAME for another name), or (static) no libtazel.
linked() {
  local needed want=$soname
  needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $2 in
    shared=*) want=${2#shared=} ;&
    shared) echo "$needed" | grep -qx "$want" || fail "$1 needs '$needed', not $want" ;;
    static) if echo "$needed" | grep -q libtazel; then fail "$1 is static but needs '$needed'"; fi ;;
    *) fail "linked: kind $2" ;;
  esac
}

# files_under DIR: the headers under DIR, one a line relative to it, sorted.
files_under() { (cd "$1" && find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) | sed 's|^\./||' | LC_ALL=C sort); }
[ "$(files_under "$src/include")" = "$(LC_ALL=C sort "$header_list")" ] ||
  fail "include/ holds $(files_under "$src/include" | paste -sd ' '), the list $(paste -sd ' ' "$header_list"):" \
    "every public header belongs in TAZEL_FACE_HEADERS (CMakeLists.txt)"
# headers_in INCLUDEDIR: the install's headers are the list's, each the
# tree's own, and a C++ program of the umbrella header compiles from them.
headers_in() {
  local h
  [ "$(files_under "$1")" = "$(LC_ALL=C sort "$header_list")" ] ||
    fail "$1 holds $(files_under "$1" | paste -sd ' '), not the headers of the list: $(paste -sd ' ' "$header_list")"
  while IFS= read -r h; do cmp -s "$1/$h" "$src/include/$h" || fail "$1/$h differs from include/$h"; done < "$header_list"
  echo '#include <tazel.hpp>' | "${CXX:-c++}" -std=c++17 -fsyntax-only -I "$1" -x c++ - ||
    fail "tazel.hpp does not compile from $1 alone"
  echo "   $1: the $(wc -l < "$header_list") headers, tazel.hpp compiles from them"
}

ran() {  # ran LABEL PROGRAM: run it and count it
  local out
  out=$("$2") || fail "$1: $2 failed: $out"
  echo "   $1: $out"
  consumers=$((consumers + 1))
}

# find_package_consumer LABEL PREFIX TARGET KIND [cmake args...]
find_package_consumer() {
  local label=$1 prefix=$2 target=$3 kind=$4; shift 4
  local dir=$work/consumer-$consumers
  quiet "$dir.log" cmake -S "$src/tests/checks/install/consumer" -B "$dir" -G "$generator" \
    -DCMAKE_PREFIX_PATH="$prefix" -DTAZEL_TARGET="$target" "$@"
  [ $consumers -gt 0 ] || grep -- '-- consumer:' "$dir.log" | sed 's/^-- /   /'
  quiet "$dir.log" cmake --build "$dir"
  linked "$dir/consumer" "$kind"
  LD_LIBRARY_PATH=$(libdir_of "$prefix") ran "$label" "$dir/consumer"
}

# pc_expected LIBDIR INCLUDEDIR: what `pkg-config --cflags --libs tazel`
# prints for that install, the system directories left out.
pc_expected() {
  local flags="" sys
  sys=":$(pkg-config --variable=pc_system_includedirs pkg-config 2>/dev/null || echo /usr/include):"
  [[ $sys == *":$2:"* ]] || flags="-I$2 "
  sys=":$(pkg-config --variable=pc_system_libdirs pkg-config 2>/dev/null || echo /usr/lib):"
  [[ $sys == *":$1:"* ]] || flags="$flags-L$1 "
  echo "$flags-ltazel"
}

# pkgconfig_consumer LABEL PREFIX KIND [COMMAND]: the README's pkg-config
# line (or COMMAND, another README line) against the tazel.pc of an install
# under PREFIX.  With pc_stage set, the install is a DESTDIR stage: tazel.pc
# lies under $pc_stage$PREFIX and states PREFIX, and the program is built
# against the stage through PKG_CONFIG_SYSROOT_DIR, as a packager builds
# against a staged root.
pkgconfig_consumer() {
  local label=$1 prefix=$2 kind=$3 cmd=${4:-$pkgconfig_cmd} pc pcdir libdir flags want
  local out=$work/pc-consumer-$consumers
  local stage=${pc_stage:-}
  pc=$(find "$stage$prefix" -name tazel.pc)
  [ -n "$pc" ] || fail "no tazel.pc under $stage$prefix"
  pcdir=$(dirname "$pc")
  # The prefix it states, and the paths pkg-config prints from it.
  grep -qx "prefix=$prefix" "$pc" || fail "$pc: $(grep '^prefix=' "$pc"), not prefix=$prefix"
  flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs tazel)
  flags=${flags% }
  echo "   $label: pkg-config --cflags --libs tazel: $flags"
  libdir=${pcdir#"$stage"}
  want=$(pc_expected "${libdir%/pkgconfig}" "$prefix/include")
  [ "$flags" = "$want" ] || fail "$label: pkg-config printed '$flags', not '$want'"
  cmd=${cmd//\/opt\/tazel\/lib\/pkgconfig/$pcdir}
  cmd=${cmd//app.c/$src/tests/checks/install/consumer/consumer.c -std=c99 -Wall -Wextra -Werror}
  cmd=${cmd//-o app/-o $out}
  (cd "$work" && if [ -n "$stage" ]; then export PKG_CONFIG_SYSROOT_DIR=$stage; fi && eval "$cmd")
  linked "$out" "$kind"
  ran "$label" "$out"
}

# ---- the README's install command, a prefix given at configure time
for kind in shared static; do
  prefix="$work/$kind/prefix"
  echo "-- $kind: the README's install command"
  cmd=${install_cmd//\/opt\/tazel/$prefix}
  cmd=${cmd//build\/install/$work/$kind/build}
  if [ $kind = static ]; then
    cmd=${cmd/-DCMAKE_BUILD_TYPE=Release/-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF}
  fi
  while IFS= read -r line; do echo "   \$ $line"; done <<< "$cmd"
  (cd "$src" && eval "$cmd") > "$work/$kind.log" 2>&1 || { cat "$work/$kind.log"; fail "the install command failed"; }
  tree "$prefix"
  headers_in "$prefix/include"
  find_package_consumer "find_package, tazel::tazel" "$prefix" tazel::tazel $kind
  find_package_consumer "find_package, tazel::tazel_$kind" "$prefix" tazel::tazel_$kind $kind
  pkgconfig_consumer "pkg-config, configure-time prefix" "$prefix" $kind
done
# A kind that is not installed is refused by name.
dir=$work/missing-static
if cmake -S "$src/tests/checks/install/consumer" -B "$dir" -G "$generator" -DCMAKE_PREFIX_PATH="$work/shared/prefix" \
     -DTAZEL_COMPONENTS=static > "$dir.log" 2>&1; then
  fail "find_package(tazel COMPONENTS static) succeeded on a shared-only prefix"
fi
grep -q "the static library is not installed" "$dir.log" || { cat "$dir.log"; fail "no message for the missing static library"; }
echo "   COMPONENTS static on a shared-only prefix: refused (the static library is not installed)"

# ---- a plain build, installed with --prefix, staged with DESTDIR, Runtime alone
echo "-- a plain build: cmake --install --prefix, DESTDIR, --component Runtime"
plain=$work/plain/build
quiet "$work/plain.log" cmake -S "$src" -B "$plain" -G "$generator"
quiet "$work/plain.log" cmake --build "$plain"
# Spelled with a ./ and a trailing slash: tazel.pc states it normalised.
quiet "$work/plain.log" cmake --install "$plain" --prefix "$work/plain/./prefix/"
headers_in "$work/plain/prefix/include"
pkgconfig_consumer "pkg-config, install-time prefix" "$work/plain/prefix" shared
quiet "$work/plain.log" env DESTDIR="$work/plain/stage" cmake --install "$plain"
configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$plain/CMakeCache.txt")
[ -f "$work/plain/stage$configured_prefix/include/tazel.h" ] || fail "DESTDIR stage not under $configured_prefix"
headers_in "$work/plain/stage$configured_prefix/include"
pc_stage=$work/plain/stage pkgconfig_consumer "pkg-config, DESTDIR stage" "$configured_prefix" shared
find_package_consumer "find_package, DESTDIR stage" "$work/plain/stage$configured_prefix" tazel::tazel shared

quiet "$work/plain.log" cmake --install "$plain" --prefix "$work/runtime" --component Runtime
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$plain/CMakeCache.txt")
docdir=share/doc/tazel  # GNUInstallDirs' default, as the README states
echo "   Runtime component alone:"
tree "$work/runtime"
expected=$(printf '%s\n' "$libdir/$soname" "$libdir/libtazel.so.$TAZEL_VERSION" "$docdir/LICENSE" | sort)
[ "$(cd "$work/runtime" && find . -type f -o -type l | sed 's/^\.\///' | sort)" = "$expected" ] ||
  fail "the Runtime component installs more or less than $soname, its file and the license"
cmp -s "$work/runtime/$docdir/LICENSE" "$src/LICENSE" || fail "the Runtime component's $docdir/LICENSE is not LICENSE"
[ -L "$work/runtime/$libdir/$soname" ] || fail "$soname is not a link"
readelf -d "$work/runtime/$libdir/$soname" | grep -q "(SONAME).*\[$soname\]" || fail "wrong SONAME"

# ---- /usr with the multiarch libdir, as a distribution installs it, staged
# so that no root is needed: tazel.pc states /usr, and pkg-config leaves out
# the system directories it names.
echo "-- /usr, the multiarch libdir: staged with DESTDIR"
usr=$work/usr
quiet "$usr.log" cmake -S "$src" -B "$usr/build" -G "$generator" -DCMAKE_INSTALL_PREFIX=/usr
quiet "$usr.log" cmake --build "$usr/build"
quiet "$usr.log" env DESTDIR="$usr/stage" cmake --install "$usr/build"
usr_libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$usr/build/CMakeCache.txt")
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || true)
[ -z "$arch" ] || [ "$usr_libdir" = "lib/$arch" ] || fail "a /usr install uses $usr_libdir, not lib/$arch"
echo "   libdir: $usr_libdir"
headers_in "$usr/stage/usr/include"
pc_stage=$usr/stage pkgconfig_consumer "pkg-config, /usr multiarch" /usr shared

# ---- both kinds from one build, in one prefix
echo "-- both kinds from one build (TAZEL_BUILD_STATIC=ON), in one prefix"
both=$work/both
quiet "$both.log" cmake -S "$src" -B "$both/build" -G "$generator" -DTAZEL_BUILD_STATIC=ON \
  -DCMAKE_INSTALL_PREFIX="$both/prefix"
quiet "$both.log" cmake --build "$both/build"
quiet "$both.log" cmake --install "$both/build"
tree "$both/prefix"
headers_in "$both/prefix/include"
find_package_consumer "find_package, tazel::tazel" "$both/prefix" tazel::tazel shared
find_package_consumer "find_package, tazel::tazel_shared" "$both/prefix" tazel::tazel_shared shared
find_package_consumer "find_package, tazel::tazel_static" "$both/prefix" tazel::tazel_static static \
  -DTAZEL_COMPONENTS="shared;static"
pkgconfig_consumer "pkg-config, shared" "$both/prefix" shared
pkgconfig_consumer "pkg-config, the archive" "$both/prefix" static "$archive_cmd"

# ---- a static install, then a shared one, into one prefix
echo "-- a static install, then a shared one, into one prefix"
merged=$work/merged
quiet "$merged.log" cmake --install "$work/static/build" --prefix "$merged"
quiet "$merged.log" cmake --install "$work/shared/build" --prefix "$merged"
find_package_consumer "find_package, tazel::tazel" "$merged" tazel::tazel shared
find_package_consumer "find_package, tazel::tazel_shared" "$merged" tazel::tazel_shared shared
find_package_consumer "find_package, tazel::tazel_static" "$merged" tazel::tazel_static static

# ---- Debug and Release of a multi-config build, in one prefix
echo "-- Ninja Multi-Config: Debug and Release, both kinds, installed into one prefix"
multi=$work/multi
quiet "$multi.log" cmake -S "$src" -B "$multi/build" -G "Ninja Multi-Config" -DTAZEL_BUILD_STATIC=ON
for config in Debug Release; do
  quiet "$multi.log" cmake --build "$multi/build" --config $config
  quiet "$multi.log" cmake --install "$multi/build" --config $config --prefix "$multi/prefix"
done
(cd "$multi/prefix" && find . -name 'libtazel*' | sort | sed 's/^\.\//   /')
headers_in "$multi/prefix/include"
for config in Debug Release; do
  d=""
  [ $config = Debug ] && d=d
  find_package_consumer "find_package, $config, tazel::tazel" "$multi/prefix" tazel::tazel \
    "shared=libtazel$d.so.${soname#libtazel.so.}" -DCMAKE_BUILD_TYPE=$config
  find_package_consumer "find_package, $config, tazel::tazel_static" "$multi/prefix" tazel::tazel_static static \
    -DCMAKE_BUILD_TYPE=$config
done
pkgconfig_consumer "pkg-config, multi-config prefix" "$multi/prefix" shared

# ---- tazel inside a parent project
for mode in add_subdirectory FetchContent; do
  for shared in default OFF; do
    dir="$work/parent-$mode-$shared"
    echo "-- $mode, BUILD_SHARED_LIBS $shared: a parent project installs its program with tazel"
    args=()
    [ $shared = default ] || args+=("-DBUILD_SHARED_LIBS=$shared")
    quiet "$dir.log" cmake -S "$src/tests/checks/install/consumer/parent" -B "$dir/build" -G "$generator" -DTAZEL_SOURCE="$src" \
      -DTAZEL_MODE=$mode -DCMAKE_INSTALL_PREFIX="$dir/prefix" "${args[@]}"
    grep -- '-- parent:' "$dir.log" | sed 's/^-- /   /'
    quiet "$dir.log" cmake --build "$dir/build"
    quiet "$dir.log" cmake --install "$dir/build"
    [ -f "$dir/prefix/share/doc/tazel/LICENSE" ] || fail "tazel's LICENSE is not in share/doc/tazel/"
    ran "installed app" "$dir/prefix/bin/app"
  done
done

# ---- a static tazel stays inside what links it (tests/checks/embed/check.sh)
# The archives above, and the TAZEL_LTO ones of clang and gcc (gcc's fat
# objects linked with LTO and without): a shared library or a program that
# links one exports no tazel function, and two libraries in one process each
# run their own copy.  With TAZEL_STATIC_EXPORTS the API is re-exported.
echo "-- static archives: a library or program linking one exports nothing of tazel"
embed() { "$src/tests/checks/embed/check.sh" "$@"; }
embed "the README's static install" "$work/embed/install" "$(find "$work/static/prefix" -name libtazel.a)" \
  "$work/static/prefix/include" cc -O2
embed "add_subdirectory, BUILD_SHARED_LIBS OFF" "$work/embed/subdirectory" \
  "$work/parent-add_subdirectory-OFF/build/tazel/libtazel.a" "$src/include" cc -O2
# static_archive NAME CMAKE_ARGS...: the archive of a static-only build of tazel.
static_archive() {
  local dir=$work/archive-$1; shift
  {
    quiet "$dir.log" cmake -S "$src" -B "$dir" -G "$generator" -DBUILD_SHARED_LIBS=OFF \
      -DTAZEL_BUILD_EXAMPLES=OFF -DTAZEL_INSTALL=OFF "$@"
    quiet "$dir.log" cmake --build "$dir"
  } >&2
  echo "$dir/libtazel.a"
}
archive=$(static_archive lto-clang -DTAZEL_LTO=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
embed "TAZEL_LTO, clang -flto=thin -O2" "$work/embed/lto-clang" "$archive" "$src/include" \
  clang -O2 -flto=thin -fuse-ld=lld
archive=$(static_archive lto-gcc -DTAZEL_LTO=ON -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
embed "TAZEL_LTO, gcc -flto -O2" "$work/embed/lto-gcc" "$archive" "$src/include" gcc -O2 -flto
embed "TAZEL_LTO, gcc without LTO (fat objects)" "$work/embed/lto-gcc-fat" "$archive" "$src/include" gcc -O2
archive=$(static_archive exports -DTAZEL_STATIC_EXPORTS=ON)
embed --exports "${TAZEL_EXPORT_COUNT:?}" "TAZEL_STATIC_EXPORTS=ON" "$work/embed/exports" "$archive" "$src/include" cc -O2

echo "install check: $consumers consumers built and run"
