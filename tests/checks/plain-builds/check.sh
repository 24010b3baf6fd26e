#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What a packager types without reading the README: a configure with no
# tazel options, build and install, for both generators, every build type
# (and none, which must build Release and say so) and both compilers, with
# GoogleTest hidden from CMake.  Then the static library must follow a
# CMAKE_POSITION_INDEPENDENT_CODE that the user sets (the shared one is
# always PIC), and asking for the tests without GoogleTest must stop the
# configure with a message that names it.
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
no_gtest=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GMock=ON)
compilers=("gcc g++")
command -v clang >/dev/null && compilers+=("clang clang++")
# plain N GENERATOR TYPE CC CXX: configure, build and install one of them
# into $work/N; its log is $work/N.log.
plain() {
  local dir=$work/$1 generator=$2 type=$3 cc=$4 cxx=$5
  CC=$cc CXX=$cxx cmake -S "$src" -B "$dir/build" -G "$generator" ${type:+-DCMAKE_BUILD_TYPE=$type} \
    "${no_gtest[@]}" > "$dir.log" 2>&1 &&
    cmake --build "$dir/build" --verbose >> "$dir.log" 2>&1 &&
    cmake --install "$dir/build" --prefix "$dir/prefix" >> "$dir.log" 2>&1 &&
    [ -f "$dir/prefix/include/tazel.h" ] && [ -x "$dir/build/examples/roundtrip" ] &&
    ! grep -q -- '-Werror' "$dir.log" &&  # the verbose build shows every compile line
    { [ -n "$type" ] || { grep -q -- '-- tazel: no CMAKE_BUILD_TYPE given, building Release' "$dir.log" &&
                           grep 'src/tazel.cpp' "$dir.log" | grep -q -- '-O3'; }; }
  local status=$?
  rm -rf "$dir"
  return $status
}
# Each is a configure, mostly one core's work, and a small build: they run
# side by side as CMAKE_BUILD_PARALLEL_LEVEL allows, reported in order.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-1}
n=0 names=() pids=()
for generator in "Unix Makefiles" Ninja; do
  for type in "" Debug Release RelWithDebInfo MinSizeRel; do
    for pair in "${compilers[@]}"; do
      read -r cc cxx <<< "$pair"
      while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
      plain "$n" "$generator" "$type" "$cc" "$cxx" &
      pids+=($!)
      names+=("$(printf '%-14s %-15s %-8s' "$generator" "${type:-(none)}" "$cc")")
      n=$((n + 1))
    done
  done
done
printf '   %-14s %-15s %-8s %s\n' generator "build type" compiler result
for i in "${!pids[@]}"; do
  if wait "${pids[i]}"; then
    echo "   ${names[i]} configured, built, installed"
  else
    echo "   ${names[i]} FAILED"
    tail -n 30 "$work/$i.log"
    exit 1
  fi
done

# The compile line of each kind's object, for each setting of
# CMAKE_POSITION_INDEPENDENT_CODE: unset, OFF, ON.
for pic in "" OFF ON; do
  dir="$work/pic$pic"
  cmake -S "$src" -B "$dir" -G Ninja -DTAZEL_BUILD_STATIC=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    ${pic:+-DCMAKE_POSITION_INDEPENDENT_CODE=$pic} "${no_gtest[@]}" > "$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
  for kind in shared static; do
    want=yes
    [ $kind = static ] && [ "$pic" = OFF ] && want=no
    line=$(grep '"command"' "$dir/compile_commands.json" | grep "tazel_$kind.dir/src/tazel.cpp")
    got=no
    case $line in *-fPIC*) got=yes ;; esac
    if [ $got != $want ]; then
      echo "CMAKE_POSITION_INDEPENDENT_CODE ${pic:-unset}: the $kind library's -fPIC is $got, expected $want" >&2
      echo "$line" >&2
      exit 1
    fi
  done
  echo "   CMAKE_POSITION_INDEPENDENT_CODE ${pic:-unset}: static $( [ "$pic" = OFF ] && echo without || echo with ) -fPIC, shared with"
done

if cmake -S "$src" -B "$work/tests" -DTAZEL_BUILD_TESTS=ON "${no_gtest[@]}" > "$work/tests.log" 2>&1; then
  echo "TAZEL_BUILD_TESTS=ON without GoogleTest configured" >&2
  exit 1
fi
grep -q "TAZEL_BUILD_TESTS needs GoogleTest" "$work/tests.log" || { cat "$work/tests.log"; exit 1; }
echo "   without GoogleTest, TAZEL_BUILD_TESTS=ON stops with: $(grep -o 'TAZEL_BUILD_TESTS needs GoogleTest[^:]*' "$work/tests.log")"
echo "plain builds: $n configured, built and installed"
