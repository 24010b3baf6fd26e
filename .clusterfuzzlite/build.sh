#!/bin/bash -eu
# SPDX-License-Identifier: MIT
# The fuzz targets built as hosted continuous fuzzing builds them: the
# infrastructure sets CC, CXX, CFLAGS, CXXFLAGS (its sanitizer and coverage
# flags among them), LIB_FUZZING_ENGINE, SANITIZER, SRC, OUT and WORK, and
# this script adds none of its own.  Into $OUT go every target of fuzz/,
# <target>_seed_corpus.zip from its committed corpus and <target>.options
# with the longest input worth mutating.  fuzz/hosted.sh runs it locally.
set -o pipefail
tree=$SRC/tazel
build=$WORK/build-$SANITIZER

# Build type None: the optimisation and debug flags are CFLAGS' alone.  A
# static library, as $OUT must run wherever it is copied.
rm -rf "$build"
cmake -S "$tree" -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=None \
  -DBUILD_SHARED_LIBS=OFF \
  -DTAZEL_FUZZ=ON \
  -DTAZEL_FUZZ_ENGINE="$LIB_FUZZING_ENGINE" \
  -DTAZEL_BUILD_TESTS=OFF \
  -DTAZEL_BUILD_EXAMPLES=OFF \
  -DTAZEL_INSTALL=OFF
cmake --build "$build"

while IFS=$'\t' read -r name program corpus max_len; do
  cp "$program" "$OUT/$name"
  # Flat, as the infrastructure unpacks it; cmake writes the archive, so the
  # image needs no zip.
  rm -f "$OUT/${name}_seed_corpus.zip"
  (cd "$corpus" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort > "$WORK/$name.corpus" &&
    cmake -E tar cf "$OUT/${name}_seed_corpus.zip" --format=zip --files-from="$WORK/$name.corpus")
  printf '[libfuzzer]\nmax_len = %s\n' "$max_len" > "$OUT/$name.options"
  echo "build.sh: $OUT/$name ($(wc -l < "$WORK/$name.corpus") seeds, max_len $max_len)"
done < "$build/fuzz-targets.txt"
