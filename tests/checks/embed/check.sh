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
# With the C++ compiler beside CC (c++, g++, clang++ of the same prefix and
# suffix), it then builds the C++ face's reporter check (reporter.cpp): a
# library built with -fvisibility=hidden and linked, one of default
# visibility loaded by dlopen, and a program exporting its symbols
# (-rdynamic, as a program that loads plugins is linked), each setting a
# reporter of its own, all with -fno-inline.  A failed value() in each must reach the reporter
# set in that image alone, a library that set none must make the default
# report and trap, and none may export a function that reaches the slot.
# --run-with "EMULATOR ARGS" runs the programs under an emulator (a cross
# build).
#
#   tests/checks/embed/check.sh [--exports N] [--run-with CMD] LABEL OUT ARCHIVE INCLUDE_DIR CC [FLAGS...]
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

# ---- one failure reporter per image (reporter.cpp)
cc_name=${cc[0]##*/} cc_dir=
[ "$cc_name" = "${cc[0]}" ] || cc_dir=${cc[0]%/*}/
case $cc_name in
  *clang*) cxx_name=${cc_name/clang/clang++} ;;
  *gcc*) cxx_name=${cc_name/gcc/g++} ;;
  cc | *-cc) cxx_name=${cc_name%cc}c++ ;;
  *) fail "no C++ compiler known beside ${cc[0]}" ;;
esac
# -fno-inline keeps the face's inline functions calls that the dynamic
# linker binds, as at -O0, whatever the flags.
cxx=("$cc_dir$cxx_name" -std=c++17 "${cc[@]:1}" -fno-inline)
for image in hidden loaded; do
  flags=()
  [ $image = loaded ] || flags=(-fvisibility=hidden)
  build "$out/build.log" "${cxx[@]}" "${flags[@]}" -fPIC -shared -DEMBED_IMAGE="\"$image\"" -I"$include" \
    "$here/reporter.cpp" "$archive" -Wl,--no-undefined -o "$out/libembed_$image.so"
done
build "$out/build.log" "${cxx[@]}" -DEMBED_PROGRAM -DEMBED_IMAGE='"program"' -I"$include" "$here/reporter.cpp" \
  "$archive" "$out/libembed_hidden.so" -Wl,-rpath,\$ORIGIN -rdynamic -ldl -o "$out/embed_reporters"

echo "   $label: a failure reporter per image: embed_reporters (-rdynamic) links libembed_hidden.so" \
  "(-fvisibility=hidden) and loads libembed_loaded.so (dlopen), all -fno-inline"
for who in program hidden loaded unset; do
  status=0
  result=$(cd "$out" && ulimit -c 0 && "${emulator[@]}" ./embed_reporters ./libembed_loaded.so $who 2>&1) || status=$?
  echo "     \$ embed_reporters libembed_loaded.so $who"
  while IFS= read -r line; do echo "       $line"; done <<< "$result"
  if [ $who != unset ]; then
    if [ $status != 0 ] || ! [[ $result =~ ^reporter\ of\ $who:\ eof\ at\ reporter\.cpp:[0-9]+$ ]]; then
      fail "a failed value() in $who did not reach $who's reporter alone (exit $status)"
    fi
  elif [ $status -le 128 ] || [[ $result != *": first_word: tazel: value() of a failed result: eof"* ]] ||
       [[ $result == *"reporter of"* ]]; then
    fail "a library that set no reporter did not make the default report and trap (exit $status)"
  fi
done
# What a failed value() calls, bound elsewhere, would reach another image's slot.
for file in libembed_loaded.so embed_reporters; do
  shared=$("$nm" -DC --defined-only "$out/$file" |
    grep -E 'tazel::(set_failure_reporter|detail::(reporter_slot|print_and_trap|fail_stop)|result<.*>::(value|check|operator))' || true)
  [ -z "$shared" ] || fail "$file exports what reaches the reporter's slot: $shared"
done
echo "     nm -DC --defined-only: neither libembed_loaded.so nor embed_reporters exports what reaches a reporter"
