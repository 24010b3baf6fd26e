#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual: a fresh build with TAZEL_BUILD_DOCS, whose `docs` target runs
# Doxygen over the public headers with every warning fatal
# (cmake/Doxyfile.in), an undocumented function, parameter or return value
# included.  Doxygen writes its warnings to its own file (WARN_LOGFILE),
# which must be empty as well, so no warning passes even if the fatal
# setting is lost.  Every entity needs a summary line (check-doc-summaries.py).
# That the header declares exactly what the library
# exports is the suite's abi.exported_symbols; here the main page's index
# must link every function's entry.
set -euo pipefail
cd "$(dirname "$0")/../../.."
build=build/check-docs
cmake -S . -B "$build" -G Ninja --fresh -DCMAKE_BUILD_TYPE=Release -DTAZEL_BUILD_DOCS=ON \
  -DTAZEL_BUILD_TESTS=OFF -DTAZEL_BUILD_EXAMPLES=OFF -DTAZEL_INSTALL=OFF >/dev/null
warnings=$build/docs/warnings.log
status=0
cmake --build "$build" --target docs || status=$?
if [ -s "$warnings" ]; then
  cat "$warnings" >&2
  echo "docs: Doxygen warned (above, $warnings)" >&2
  exit 1
fi
[ "$status" -eq 0 ] || { echo "docs: the docs target failed" >&2; exit 1; }
manual=$build/docs/html
[ -f "$manual/index.html" ] || { echo "docs: no $manual/index.html" >&2; exit 1; }

# The main page's index by family (its section tazel_index) links every
# function's entry: each "FILE ANCHOR NAME" of an entry (its permalink) is
# the target of a link there.  The pages of tazel.hpp's classes and
# namespace document inline C++ that exports nothing.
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
# Every class, struct and member has a summary line (Doxygen's XML, written
# beside the HTML): a class page lists its members by it.
summaries=$(python3 tests/checks/docs/summaries.py "$build/docs/xml")
echo "docs: no warning; $(wc -l <"$build/entries.txt") function entries, each linked from the index" \
  "on its main page, $manual/index.html; ${summaries#docs: }"
