#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The manual: a fresh build with TAZEL_BUILD_DOCS, whose `docs` target runs
# Doxygen over include/tazel.h with every warning fatal (cmake/Doxyfile.in),
# an undocumented function, parameter or return value included.  Doxygen
# writes its warnings to its own file (WARN_LOGFILE), which must be empty
# as well, so no warning passes even if the fatal setting is lost.  That
# the header declares exactly what the library exports is the suite's
# abi.exported_symbols.
set -euo pipefail
cd "$(dirname "$0")/.."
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
[ -f "$build/docs/html/index.html" ] || { echo "docs: no $build/docs/html/index.html" >&2; exit 1; }
echo "docs: no warning; $build/docs/html/index.html"
