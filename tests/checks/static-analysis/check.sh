#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy and cppcheck over the library, the tests (the consumer programs
# included), the fuzz targets, the examples, the code of README.md and
# docs/recipes.md, and the benchmark, with every finding an error.
#
# The compile database comes from a build tree of its own that configures
# all of them (build/static-analysis); nothing is compiled.  Without the
# benchmark's peers (bench/install-peers.sh) the benchmark is left out, and
# the run says so.  The checks are
# those of .clang-tidy, tests/.clang-tidy and bench/.clang-tidy, printed
# before the run; cppcheck's suppressions are inline, each with its reason.
# Files are analysed CMAKE_BUILD_PARALLEL_LEVEL at a time.  The run stops at the
# first file with a clang-tidy finding, and after cppcheck if it reports
# anything; run-clang-tidy -p build/static-analysis/all lists every finding.
set -euo pipefail
cd "$(dirname "$0")/../../.."
src=$PWD
build=build/static-analysis
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-1}
clang_tidy=${CLANG_TIDY:-clang-tidy}
cppcheck=${CPPCHECK:-cppcheck}
for tool in "$clang_tidy" "$cppcheck" python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "static analysis needs $tool (Debian: apt-get install clang-tidy cppcheck)" >&2
    exit 1
  fi
done

configure() {
  cmake -S . -B "$build" --fresh -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DBUILD_SHARED_LIBS=ON -DTAZEL_BUILD_TESTS=ON -DTAZEL_BUILD_EXAMPLES=ON "$@" > "$build/configure.log" 2>&1
}
mkdir -p "$build"
if ! configure -DTAZEL_BUILD_BENCH=ON; then
  # Only a missing peer, which bench/CMakeLists.txt reports, leaves the
  # benchmark out; any other failure stops the run.
  grep -q 'bench/CMakeLists.txt' "$build/configure.log" || { cat "$build/configure.log"; exit 1; }
  echo "== the benchmark's peers are not installed (bench/install-peers.sh): bench/ is not analysed"
  configure -DTAZEL_BUILD_BENCH=OFF || { cat "$build/configure.log"; exit 1; }
fi

# The consumer programs build in projects of their own against an installed
# tazel; they join the database as the plain C99 a user compiles.
python3 - "$src" "$build" <<'EOF'
import json, os, sys
src, build = sys.argv[1], sys.argv[2]
with open(os.path.join(build, "compile_commands.json")) as f:
    db = json.load(f)
for name in ("tests/checks/install/consumer/consumer.c", "tests/checks/install/consumer/parent/app.c",
             "tests/checks/install/consumer/parent/greeting.c"):
    db.append({"directory": src, "file": os.path.join(src, name),
               "arguments": ["clang", "-std=c99", "-I" + os.path.join(src, "include"),
                             "-I" + os.path.join(src, "tests/checks/install/consumer/parent"), "-c", name]})
os.makedirs(os.path.join(build, "all"), exist_ok=True)
with open(os.path.join(build, "all", "compile_commands.json"), "w") as f:
    json.dump(db, f, indent=1)
# The longest files first, so that no long one starts last.
files = sorted({e["file"] for e in db}, key=lambda p: (-os.path.getsize(p), p))
with open(os.path.join(build, "all", "files"), "w") as f:
    f.write("".join(p + "\n" for p in files))
EOF
db=$build/all
mapfile -t files <"$db/files"

enabled() { "$clang_tidy" -p "$db" --list-checks "$1" | sed -n 's/^ \{4\}//p' | LC_ALL=C sort; }
echo "== $("$clang_tidy" --version | sed -n 's/^ *\(.*LLVM version.*\)$/clang-tidy: \1/p')"
enabled src/tazel.cpp >"$db/checks.src"
echo "checks in src/, fuzz/, examples/ and the documents' code ($(wc -l <"$db/checks.src")):"
sed 's/^/  /' "$db/checks.src"
for dir in tests bench; do
  sample=$(grep -m1 -F "$src/$dir/" "$db/files") || continue
  enabled "$sample" >"$db/checks.$dir"
  echo "checks in $dir/: the same, less: $(LC_ALL=C comm -23 "$db/checks.src" "$db/checks.$dir" | tr '\n' ' ')"
  LC_ALL=C comm -13 "$db/checks.src" "$db/checks.$dir" | sed 's/^/  and also: /'
done

tidy_one() {
  local out
  if ! out=$("$clang_tidy" -p "$db" --quiet --warnings-as-errors='*' "$1" 2>&1); then
    printf '%s\n' "$out" | grep -v ' warnings\? generated\.$' >&2
    echo "== clang-tidy: findings in ${1#"$src"/}" >&2
    exit 255  # xargs starts no further file
  fi
}
export -f tidy_one
export clang_tidy db src
echo "== clang-tidy over ${#files[@]} files, $jobs at a time"
# $1 is the child shell's: the single quotes are meant.
# shellcheck disable=SC2016
if ! printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'tidy_one "$1"' tidy_one; then
  echo "== clang-tidy FAILED" >&2
  exit 1
fi
echo "clang-tidy: no findings (${SECONDS} s so far)"

cppcheck_args=("--enable=warning,performance,portability" --library=googletest --library=posix --library=gnu
  --inline-suppr)
echo "== $("$cppcheck" --version): ${cppcheck_args[*]} (errors are always on)"
echo "inline suppressions, each under its reason:"
grep -rn -B1 --include='*.[ch]' --include='*.cpp' --include='*.inc' 'cppcheck-suppress' src include tests fuzz examples bench |
  sed 's/^/  /' || echo "  none"
# cppcheck does not know the compiler's predefined byte-order macros: each
# order is checked, so both sides of every host-order branch are read.
for order in little:1234 big:4321; do
  echo "== cppcheck, ${order%%:*}-endian host"
  "$cppcheck" --project="$db/compile_commands.json" "${cppcheck_args[@]}" --error-exitcode=1 --quiet -j "$jobs" \
    -D__BYTE_ORDER__="${order#*:}" -D__ORDER_LITTLE_ENDIAN__=1234 -D__ORDER_BIG_ENDIAN__=4321 \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]' || {
    echo "== cppcheck FAILED" >&2
    exit 1
  }
done
echo "cppcheck: no findings (${SECONDS} s so far)"
echo "static analysis: ${#files[@]} files, no findings"
