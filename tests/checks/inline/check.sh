#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The fast paths inline into an LTO consumer: the programs of this
# directory (consumer.c, a loop over each fast path; formats.c, parsers and
# a writer whose calls sit where a compiler's static profile deems them
# cold), each as C and as C++, built against the TAZEL_LTO archive of the
# same compiler (clang bitcode and gcc GIMPLE do not mix) at each setting
# below, into an executable and into a -fPIC -shared library (run through
# shared_main.c), and the machine code of the whole executable or library
# searched for calls and tail calls (call/jmp, via the PLT or not) into the
# library.  A call into an exported function fails, whole-function clones
# (.constprop, .isra, .llvm) included, but for the opening and closing of a
# handle and the status names; gcc's outlined .part and .cold pieces are
# allowed, and so are the library's named rare paths.  A call to any other
# function of the library fails too, so that a helper left out of line is
# named here on purpose or not at all.
#
#   tests/checks/inline/check.sh [SETTING...]    default: every setting
#
# Takes TAZEL_SOURCE_DIR (the library built) and TAZEL_BINARY_DIR (builds go
# to $TAZEL_BINARY_DIR/inline) from the environment.  Needs clang, lld,
# llvm-ar (package llvm), gcc, g++ and objdump; x86-64 host.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=${TAZEL_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}
out=${TAZEL_BINARY_DIR:-$src/build/checks}/inline

# compiler and optimisation level of the consumer's compile and link.
settings=(clang-O2 clang-O3 gcc-O2 gcc-O3)
if [ $# -gt 0 ]; then settings=("$@"); fi

# Out of line on purpose: the rare paths (near the end of the data, a
# partly consumed byte, long strings and runs, varints of more than one
# byte, growth, a source inside the writer's buffer).
rare='decode_varint|put_varint|field_near_end|read_string_slow|append_uint_slow|append_varint_slow|append_bytes_slow|append_string_slow|grow_by_doubling|copy_forward'
# Exports that are no per-call operation, which a program calls once.
entries=' tazel_open tazel_close tazelw_open tazelw_close tazel_strerror '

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

# Calls from the consumer's functions (every function of the executable or
# library but tazel's own), one "function target" a line.
calls() {
  objdump -d --no-show-raw-insn "$1" | awk '
    /^[0-9a-f]+ <[^>]+>:$/ { fn = substr($2, 2, length($2) - 3); next }
    fn ~ /^(tazelw?_|_ZN12_GLOBAL__N_1|_ZN5tazel)/ { next }
    $2 ~ /^(call|j[a-z]+)q?$/ && $NF ~ /^<[^+>]+>$/ {
      target = substr($NF, 2, length($NF) - 2)
      sub(/@plt$/, "", target)
      if (target != fn) print fn, target
    }' | sort -u
}

# clang: the archive forces every per-call export inline (src/tazel.cpp says
# why), so no call into one is left anywhere.  gcc: the exports are declared
# inline, which its inliner takes everywhere but in a program's entry (main
# here, consumer_main in a library), a function it deems run once and whose
# growth it caps: calls left there are reported, not failed (docs/design.md,
# "Inlining: what is forced and why", weighs them).
forced() { [[ $1 == clang-* ]]; }
run_once() { [[ $1 =~ ^(main|consumer_main)(\..*)?$ ]]; }

mkdir -p "$out"
echo "inline: measured with $(clang --version | head -n 1); $(gcc --version | head -n 1); $(objdump --version | head -n 1)"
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
  for lang in c c++; do
    case $cc-$lang in
      clang-c) driver=clang std=-std=c11 ;;
      clang-c++) driver=clang++ std=-std=c++17 ;;
      gcc-c) driver=gcc std=-std=c11 ;;
      *) driver=g++ std=-std=c++17 ;;
    esac
    for program in consumer formats; do
      for shape in executable shared; do
        name="$setting $lang $program $shape"
        exe=$out/$program-$setting-$lang-$shape
        build=("$driver" -x "$lang" "$std" "-$level" "${lto[@]}" -I"$src/include" "$here/$program.c")
        if [ "$shape" = executable ]; then
          scanned=$exe
          "${build[@]}" -x none "${archives[$cc]}" -o "$exe"
        else
          scanned=$out/lib$program-$setting-$lang.so
          "${build[@]}" -fPIC -shared -DINLINE_SHARED -x none "${archives[$cc]}" -o "$scanned"
          "$cc" "$here/shared_main.c" "$scanned" -Wl,-rpath,"$out" -o "$exe"
        fi
        "$exe" >/dev/null || { failed+=("$name: the program's calls did not all succeed"); continue; }
        bad=() rare_seen=() once_seen=()
        while read -r fn target; do
          base=${target%%.*}
          suffix=${target#"$base"}
          if [[ $base =~ ^tazelw?_[a-z0-9_]+$ ]]; then
            if [[ $entries == *" $base "* ]]; then
              :
            elif [[ $suffix == *.part* || $suffix == *.cold* ]]; then
              rare_seen+=("$target")
            elif ! forced "$setting" && run_once "$fn"; then
              once_seen+=("$base")
            else
              bad+=("$fn calls $target")
            fi
          elif [[ $base =~ ^_ZN(12_GLOBAL__N_1|5tazel) ]]; then
            # The engine's names: tazel::engine::v<version>::, then the
            # library's own copy in an unnamed namespace (src/tazel.cpp).
            if [[ $base =~ ^_ZN5tazel6engine[0-9]+v[0-9_]+(12_GLOBAL__N_1)?[0-9]+($rare)[EI] || $suffix == *.part* ||
                  $suffix == *.cold* ]]; then
              rare_seen+=("$(c++filt "$base" | sed 's/^tazel_status //; s/^tazel::engine::v[0-9_]*:://; s/(anonymous namespace):://; s/(.*//')${suffix%%.llvm.*}")
            else
              bad+=("$fn calls $(c++filt "$base")$suffix, which is no named rare path")
            fi
          fi
        done < <(calls "$scanned")
        mapfile -t rare_seen < <(printf '%s\n' "${rare_seen[@]}" | sed '/^$/d' | sort -u)
        mapfile -t once_seen < <(printf '%s\n' "${once_seen[@]}" | sed '/^$/d' | sort -u)
        if [ ${#bad[@]} -eq 0 ]; then
          echo "inline: $name: ok, rare paths out of line: ${rare_seen[*]:-none}"
          if [ ${#once_seen[@]} -gt 0 ]; then
            echo "inline: $name: still called from the entry, run once: ${once_seen[*]}"
          fi
        else
          for b in "${bad[@]}"; do echo "inline: $name: FAILED: $b"; done
          failed+=("$name")
        fi
      done
    done
  done
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'inline: fast paths left out of line under: %s\n' "${failed[@]}" >&2
  echo "inline: one setting again: tests/checks/inline/check.sh ${failed[0]%% *}; a path left out of line on purpose joins rare= in tests/checks/inline/check.sh" >&2
  exit 1
fi
echo "inline: no fast path left out of line under ${settings[*]}, C and C++, executables and shared libraries"
