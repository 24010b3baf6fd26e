#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual: a fresh build with TAZEL_BUILD_DOCS, whose `docs` target runs
# Doxygen over include/tazel.h and tazel.hpp with every warning fatal
# (cmake/Doxyfile.in);
# then every function that the library exports must have its entry in the
# manual, and the manual no entry that the library does not export.  The
# names come from the library itself, so a function added to the header
# and built in is counted without a number to keep up.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/check-docs
jobs=${TAZEL_JOBS:-4}

cmake -S . -B "$build" -G Ninja --fresh -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_DOCS=ON \
  -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF -DTAZEL_INSTALL=OFF >/dev/null
log=$build/docs.log
# Doxygen already fails on a warning (WARN_AS_ERROR); its output is read as
# well, so that no warning passes even if that setting is lost.
cmake --build "$build" --target docs 2>&1 | tee "$log"
if grep -Eiq 'warning:|error:' "$log"; then
  echo "docs: Doxygen warned (above)" >&2
  exit 1
fi
manual=$build/docs/html
[ -f "$manual/index.html" ] || { echo "docs: no $manual/index.html" >&2; exit 1; }

cmake --build "$build" --target tazel_shared -j "$jobs" >/dev/null
# Defined dynamic symbols, less the absolute ones (version-node markers).
nm -D --defined-only --format=posix "$build/libtazel.so" | awk '$2 != "A" { print $1 }' | sort -u \
  >"$build/exported.txt"
# Each function documented has one entry, titled "name()".  The pages of
# tazel.hpp's classes and namespace document inline C++ that exports nothing.
find "$manual" -maxdepth 1 -name '*.html' ! -name 'class*' ! -name 'struct*' ! -name 'namespace*' \
  -exec grep -ho '</span>[A-Za-z_0-9]*()</h2>' {} + | sed 's|</span>||; s|()</h2>||' | sort -u \
  >"$build/documented.txt"

exported=$(wc -l <"$build/exported.txt")
documented=$(wc -l <"$build/documented.txt")
missing=$(comm -23 "$build/exported.txt" "$build/documented.txt")
extra=$(comm -13 "$build/exported.txt" "$build/documented.txt")
if [ "$exported" -eq 0 ] || [ -n "$missing" ] || [ -n "$extra" ]; then
  [ -z "$missing" ] || echo "docs: exported but not in the manual: $missing" >&2
  [ -z "$extra" ] || echo "docs: in the manual but not exported: $extra" >&2
  [ "$exported" -ne 0 ] || echo "docs: $build/libtazel.so exports nothing" >&2
  exit 1
fi

# The main page's index by family (its section tazel_index) links every
# function's entry: each "FILE ANCHOR NAME" of an entry (its permalink) is
# the target of a link there.
for page in "$manual"/*.html; do
  case ${page##*/} in class* | struct* | namespace*) continue ;; esac
  grep -o 'href="#[^"]*">&#9670;&[^;]*;</a></span>[A-Za-z_0-9]*()</h2>' "$page" |
    sed -E "s|href=\"#([^\"]*)\".*</span>([A-Za-z_0-9]*)\(\)</h2>|${page##*/} \1 \2|" || true
done | sort -u >"$build/entries.txt"
sed -n '/id="tazel_index"/,$p' "$manual/index.html" | grep -o '<a class="el" href="[^"]*"[^>]*>[A-Za-z_0-9]*()</a>' |
  sed -E 's|.*href="([^"#]*)#([^"]*)".*>([A-Za-z_0-9]*)\(\)</a>|\1 \2 \3|' | sort -u >"$build/index-links.txt"
unlinked=$(comm -23 "$build/entries.txt" "$build/index-links.txt" | awk '{ print $3 }')
if [ ! -s "$build/entries.txt" ] || [ -n "$unlinked" ]; then
  echo "docs: the main page's index links no entry of: ${unlinked:-(no entry found)}" >&2
  exit 1
fi
echo "docs: no warning; $documented of $exported exported functions in the manual, each linked from" \
  "the index on its main page, $manual/index.html"
