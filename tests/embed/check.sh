#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A static tazel stays inside what links it.  From one archive, builds
#   - libembed_a.so and libembed_b.so (embed.c, -fPIC -shared), the way an
#     app's JNI library embeds tazel,
#   - embed_loader (driver.c), a program that loads both, the first with
#     RTLD_GLOBAL, and says whose tazel_u32 each reaches,
#   - embed_program, the same linking the archive itself with its symbols
#     exported (-rdynamic), a third copy,
# then counts the tazel functions the library and embed_program export
# (nm -D --defined-only) and runs both programs.  By default no tazel symbol
# may be exported and each library must reach its own copy; with --exports N
# (an archive built with TAZEL_STATIC_EXPORTS) both must export N and the
# copies interpose.
# --run-with "EMULATOR ARGS" runs the programs under an emulator (a cross
# build).
#
#   tests/embed/check.sh [--exports N] [--run-with CMD] LABEL OUT ARCHIVE INCLUDE_DIR CC [FLAGS...]
# NM names the nm to use (default nm).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exports=0 emulator=()
while [ $# -gt 0 ]; do
  case $1 in
    --exports) exports=$2; shift 2 ;;
    --run-with) read -ra emulator <<< "$2"; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 5 ] || { echo "usage: $0 [--exports N] [--run-with CMD] LABEL OUT ARCHIVE INCLUDE_DIR CC [FLAGS...]" >&2; exit 2; }
label=$1 out=$2 archive=$3 include=$4
shift 4
cc=("$@" -Wall -Wextra -Werror)
nm=${NM:-nm}
fail() { echo "embed ($label): $*" >&2; exit 1; }
[ -f "$archive" ] || fail "no archive $archive"
rm -rf "$out"
mkdir -p "$out"

build() {  # build LOG COMMAND...: its output shown only if it fails
  local log=$1; shift
  "$@" > "$log" 2>&1 || { cat "$log"; fail "failed: $*"; }
}
for lib in a b; do
  build "$out/build.log" "${cc[@]}" -fPIC -shared -I"$include" "$here/embed.c" "$archive" \
    -Wl,--no-undefined -o "$out/libembed_$lib.so"
done
build "$out/build.log" "${cc[@]}" -I"$include" "$here/driver.c" -ldl -o "$out/embed_loader"
build "$out/build.log" "${cc[@]}" -DEMBED_OWN_COPY -I"$include" "$here/driver.c" "$archive" -rdynamic -ldl \
  -o "$out/embed_program"

# tazel_exports FILE: how many tazel functions FILE exports.
tazel_exports() {
  local syms
  syms=$("$nm" -D --defined-only "$1") || fail "$nm -D failed on $1"
  grep -cE ' [A-Za-z] tazelw?_' <<< "$syms" || true
}
"$nm" -D --defined-only "$out/libembed_a.so" | grep -q ' T Java_org_tazel_embed_Native_checksum$' ||
  fail "libembed_a.so does not export its own entry point"
lib_n=$(tazel_exports "$out/libembed_a.so")
exe_n=$(tazel_exports "$out/embed_program")
echo "   $label: nm -D --defined-only: libembed_a.so exports $lib_n tazel symbols, embed_program $exe_n"
if [ "$lib_n" != "$exports" ] || [ "$exe_n" != "$exports" ]; then
  fail "expected $exports tazel symbols exported from each"
fi

if [ "$exports" = 0 ]; then want=0; else want=3; fi
for program in embed_loader embed_program; do
  status=0
  result=$(cd "$out" && "${emulator[@]}" "./$program" ./libembed_a.so ./libembed_b.so) || status=$?
  echo "     \$ $program libembed_a.so libembed_b.so"
  while IFS= read -r line; do echo "       $line"; done <<< "$result"
  [ $status = $want ] || fail "$program exited $status, not $want"
done
