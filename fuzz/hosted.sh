#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The hosted fuzzing build run here: fuzz/hosted.sh SANITIZER [SECONDS]
# sets what the infrastructure sets for SANITIZER (address, undefined or
# coverage; clang 14's flags), calls .clusterfuzzlite/build.sh and runs
# every target it put in $OUT on its seed corpus, side by side as
# CTEST_PARALLEL_LEVEL allows (one at a time without it):
#   address    fuzzes each target for SECONDS (none: the seeds alone), from
#              the seeds and what earlier runs found (work/found/<target>);
#   undefined  runs the seeds and fails on any report, even one the flags
#              let recover (unsigned wrap-around);
#   coverage   runs the seeds and fails unless every target's profile
#              counts lines of src/ (the flags reached the library in it).
# $OUT and $WORK are build/hosted-SANITIZER/{out,work}.
set -euo pipefail
sanitizer=${1:?usage: fuzz/hosted.sh address|undefined|coverage [SECONDS]}
seconds=${2:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/build/hosted-$sanitizer

# The infrastructure's flags (its base-builder image and compile script).
flags="-O1 -fno-omit-frame-pointer -gline-tables-only -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION"
ubsan_checks=array-bounds,bool,builtin,enum,float-divide-by-zero,function,integer-divide-by-zero,null,object-size
ubsan_checks+=,return,returns-nonnull-attribute,shift,signed-integer-overflow,unreachable,vla-bound,vptr
case $sanitizer in
  address) flags+=" -fsanitize=address -fsanitize-address-use-after-scope" ;;
  # Every check but the unsigned one stops the program.
  undefined) flags+=" -fsanitize=$ubsan_checks,unsigned-integer-overflow -fno-sanitize-recover=$ubsan_checks" ;;
  coverage) flags+=" -fprofile-instr-generate -fcoverage-mapping -pthread -Wl,--no-as-needed -Wl,-ldl -Wl,-lm"
    flags+=" -Wno-unused-command-line-argument" ;;
  *) echo "fuzz/hosted.sh: no sanitizer '$sanitizer' (address, undefined, coverage)" >&2; exit 2 ;;
esac
flags+=" -fsanitize=fuzzer-no-link"
# The infrastructure adds -stdlib=libc++ to CXXFLAGS, its libFuzzer being
# built for that; Debian's is built against libstdc++, so here it is not.
export CC=clang CXX=clang++ CFLAGS="$flags" CXXFLAGS="$flags"
export LIB_FUZZING_ENGINE=-fsanitize=fuzzer SANITIZER=$sanitizer
# $SRC/tazel is this tree, by a link from outside it: a link inside would
# make a loop of paths that CMake does not follow.
SRC=$(mktemp -d)
trap 'rm -rf "$SRC"' EXIT
ln -s "$root" "$SRC/tazel"
export SRC OUT=$dir/out WORK=$dir/work
rm -rf "$OUT"
mkdir -p "$OUT" "$WORK"
(cd "$SRC/tazel" && "$root/.clusterfuzzlite/build.sh")
echo "== \$OUT ($OUT)"
ls -l "$OUT"

targets=()
for f in "$OUT"/*; do
  [[ -f $f && -x $f ]] && targets+=("${f##*/}")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz/hosted.sh: no target in $OUT" >&2; exit 1; }

# run TARGET: the target on its seeds, as SANITIZER asks; its log is
# work/logs/TARGET.log.
run() {
  local t=$1 seeds=$WORK/seeds/$1 max_len
  rm -rf "$seeds"
  mkdir -p "$seeds" "$WORK/found/$t" "$WORK/artifacts"
  (cd "$seeds" && cmake -E tar xf "$OUT/${t}_seed_corpus.zip")
  max_len=$(sed -n 's/^max_len *= *//p' "$OUT/$t.options")
  case $sanitizer in
    address)
      if [ "$seconds" -gt 0 ]; then
        ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 "$OUT/$t" -artifact_prefix="$WORK/artifacts/" -max_total_time="$seconds" \
          -max_len="$max_len" -print_final_stats=1 "$WORK/found/$t" "$seeds"
      else
        "$OUT/$t" -artifact_prefix="$WORK/artifacts/" -runs=0 -max_len="$max_len" "$seeds"
      fi ;;
    undefined)
      UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 "$OUT/$t" -artifact_prefix="$WORK/artifacts/" -runs=0 -max_len="$max_len" "$seeds"
      ! grep -q 'runtime error:' "$WORK/logs/$t.log" ;;
    coverage)
      rm -f "$WORK/$t".prof*
      LLVM_PROFILE_FILE=$WORK/$t.profraw "$OUT/$t" -artifact_prefix="$WORK/artifacts/" -runs=0 -max_len="$max_len" "$seeds"
      llvm-profdata merge -sparse "$WORK/$t.profraw" -o "$WORK/$t.profdata"
      llvm-cov report "$OUT/$t" -instr-profile="$WORK/$t.profdata" "$SRC/tazel/src" > "$WORK/$t.cov"
      cat "$WORK/$t.cov"
      # TOTAL's line columns: lines, missed, cover.
      awk '$1 == "TOTAL" { exit !($8 > $9) } END { if (NR == 0) exit 1 }' "$WORK/$t.cov" ;;
  esac
}

jobs=${CTEST_PARALLEL_LEVEL:-1}
mkdir -p "$WORK/logs"
declare -A pid_of=()
failed=()
reap() {
  local t
  for t in "${!pid_of[@]}"; do
    kill -0 "${pid_of[$t]}" 2>/dev/null && continue
    wait "${pid_of[$t]}" || failed+=("$t")
    echo "== $t ($sanitizer)"
    tail -n 25 "$WORK/logs/$t.log"
    unset "pid_of[$t]"
  done
}
for t in "${targets[@]}"; do
  while [ ${#pid_of[@]} -ge "$jobs" ]; do wait -n || true; reap; done
  run "$t" > "$WORK/logs/$t.log" 2>&1 &
  pid_of[$t]=$!
done
while [ ${#pid_of[@]} -gt 0 ]; do wait -n || true; reap; done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz/hosted.sh $sanitizer: failed: ${failed[*]} (logs in $WORK/logs)" >&2
  exit 1
fi
echo "fuzz/hosted.sh $sanitizer: ${#targets[@]} targets passed"
