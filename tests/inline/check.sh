#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fast paths inline into an LTO consumer: tests/inline/consumer.c, as C
# and as C++, built against the TAZEL_LTO archive of the same compiler
# (clang bitcode and gcc GIMPLE do not mix) at each setting below, and its
# machine code searched for calls and tail calls (call/jmp, via the PLT or
# not) from its loop_* functions.  A call into an exported function fails,
# whole-function clones (.constprop, .isra, .llvm) included; gcc's outlined
# .part and .cold pieces are allowed, and so are the library's named rare
# paths.  A call to any other function of the library fails too, so that a
# helper left out of line is named here on purpose or not at all.
#
#   tests/inline/check.sh [SETTING...]    default: every setting
#
# Takes TAZEL_SOURCE_DIR (the library built) and TAZEL_BINARY_DIR (builds go
# to $TAZEL_BINARY_DIR/inline) from the environment.  Needs clang, lld,
# llvm-ar (package llvm), gcc, g++ and objdump; x86-64 host.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${TAZEL_SOURCE_DIR:-$(cd "$here/../.." && pwd)}
out=${TAZEL_BINARY_DIR:-$src/build/checks}/inline

# compiler and optimisation level of the consumer's compile and link.
settings=(clang-O2 clang-O3 gcc-O2 gcc-O3)
if [ $# -gt 0 ]; then settings=("$@"); fi

# Out of line on purpose: the rare paths (near the end of the data, a
# partly consumed byte, long strings and runs, varints of more than one
# byte, growth, a source inside the writer's buffer).
rare='decode_varint|put_varint|field_near_end|read_string_slow|append_uint_slow|append_varint_slow|append_bytes_slow|append_string_slow|grow_by_doubling|copy_forward'

# Calls that a setting keeps, and why (bench/README.md's LTO section says so too).
# gcc 12 at -O2 inlines a function not declared inline at more than one
# call site only while it grows the caller by at most 15 of its units
# (--param max-inline-insns-auto); its estimates for these are 48, 38 and
# 54.  A gap that closes fails, so that it leaves this list.
known_gaps() {
  case $1 in
    gcc-O2) echo "tazel_bits tazel_leb128 tazel_string_u32" ;;
    *) echo "" ;;
  esac
}

# The archive of one compiler, in a Release build as tazel's own CMake makes it.
archive() {
  local cc=$1 cxx=g++ build=$out/lib-$1
  if [ "$cc" = clang ]; then cxx=clang++; fi
  cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DTAZEL_LTO=ON \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DTAZEL_BUILD_EXAMPLES=OFF \
    -DTAZEL_INSTALL=OFF >"$build.log" 2>&1 || { cat "$build.log"; return 1; }
  cmake --build "$build" >>"$build.log" 2>&1 || { cat "$build.log"; return 1; }
  echo "$build/libtazel.a"
}

# Calls from the loop_* functions of an executable, one "function target" a line.
calls() {
  objdump -d --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <[^>]+>:$/ { fn = substr($2, 2, length($2) - 3); next }
    fn !~ /^loop_/ { next }
    $2 ~ /^(call|j[a-z]+)q?$/ && $NF ~ /^<[^+>]+>$/ {
      target = substr($NF, 2, length($NF) - 2)
      sub(/@plt$/, "", target)
      if (target != fn) print fn, target
    }' | sort -u
}

mkdir -p "$out"
failed=()
declare -A archives
for setting in "${settings[@]}"; do
  cc=${setting%-O*}
  level=${setting#*-}
  case $cc in
    clang) lto=(-flto=thin -fuse-ld=lld) ;;
    gcc) lto=(-flto) ;;
    *) echo "unknown setting $setting (clang-O2, clang-O3, gcc-O2, gcc-O3)" >&2; exit 2 ;;
  esac
  [ -n "${archives[$cc]:-}" ] || archives[$cc]=$(archive "$cc")
  gaps=" $(known_gaps "$setting") "
  for lang in c c++; do
    case $cc-$lang in
      clang-c) driver=clang std=-std=c11 ;;
      clang-c++) driver=clang++ std=-std=c++17 ;;
      gcc-c) driver=gcc std=-std=c11 ;;
      *) driver=g++ std=-std=c++17 ;;
    esac
    name="$setting $lang"
    exe=$out/consumer-$setting-$lang
    "$driver" -x "$lang" "$std" "-$level" "${lto[@]}" -I"$src/include" "$here/consumer.c" \
      -x none "${archives[$cc]}" -o "$exe"
    "$exe" >/dev/null || { failed+=("$name: the consumer's calls did not all succeed"); continue; }
    bad=() gap_seen=() rare_seen=()
    while read -r fn target; do
      base=${target%%.*}
      suffix=${target#"$base"}
      if [[ $base =~ ^tazelw?_[a-z0-9_]+$ ]]; then
        if [[ $suffix == *.part* || $suffix == *.cold* ]]; then
          rare_seen+=("$target")
        elif [[ $gaps == *" $base "* ]]; then
          gap_seen+=("$base")
        else
          bad+=("$fn calls $target")
        fi
      elif [[ $base =~ ^_ZN(12_GLOBAL__N_1|5tazel) ]]; then
        if [[ $base =~ ^_ZN12_GLOBAL__N_1[0-9]+($rare)[EI] || $suffix == *.part* || $suffix == *.cold* ]]; then
          rare_seen+=("$(c++filt "$base" | sed 's/^tazel_status //; s/(anonymous namespace):://; s/(.*//')${suffix%%.llvm.*}")
        else
          bad+=("$fn calls $(c++filt "$base")$suffix, which is no named rare path")
        fi
      fi
    done < <(calls "$exe")
    mapfile -t rare_seen < <(printf '%s\n' "${rare_seen[@]}" | sed '/^$/d' | sort -u)
    mapfile -t gap_seen < <(printf '%s\n' "${gap_seen[@]}" | sed '/^$/d' | sort -u)
    for gap in $gaps; do
      [[ " ${gap_seen[*]} " == *" $gap "* ]] ||
        bad+=("$gap now inlines: drop it from the known gaps of $setting in $0")
    done
    if [ ${#bad[@]} -eq 0 ]; then
      echo "inline: $name: ok, rare paths out of line: ${rare_seen[*]:-none}"
      if [ ${#gap_seen[@]} -gt 0 ]; then echo "inline: $name: known gap, still called: ${gap_seen[*]}"; fi
    else
      for b in "${bad[@]}"; do echo "inline: $name: FAILED: $b"; done
      failed+=("$name")
    fi
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "inline: fast paths left out of line under: ${failed[*]}" >&2
  exit 1
fi
echo "inline: no fast path left out of line under ${settings[*]} beyond the known gaps"
