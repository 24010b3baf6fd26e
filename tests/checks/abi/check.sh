#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The ABI against its baselines: fresh libraries are built and described
# (tests/checks/abi/describe.sh), and abidiff compares each description with
# the committed one, tests/checks/abi/<name>.abi.  Any difference fails, an
# added function or enumerator included, and abidiff's report says what
# changed; a description that moved while abidiff reports nothing passes
# only under other tools than the baseline's (<name>.tools).
# A deliberate change updates the baselines with update-baseline.sh,
# together with the version, the SONAME and CHANGELOG.md (CONTRIBUTING.md).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fresh=$(cd "$here/../../.." && pwd)/build/abi/fresh
rm -rf "$fresh"
"$here/describe.sh" "$fresh"

update=tests/checks/abi/update-baseline.sh
failed=() moved=()
for description in "$fresh"/*.abi; do
  name=$(basename "$description" .abi)
  baseline=$here/$name.abi
  echo "== abidiff $name: tests/checks/abi/$name.abi against a fresh build, described with: $(paste -sd ';' "$fresh/$name.tools" | sed 's/;/; /g')"
  if [ ! -f "$baseline" ]; then
    echo "no baseline tests/checks/abi/$name.abi: $update writes it"
    failed+=("$name (no baseline)")
    continue
  fi
  # --harmless: the changes that abidiff deems harmless are reported too.
  rc=0
  abidiff --no-default-suppression --harmless "$baseline" "$description" || rc=$?
  if [ "$rc" -ne 0 ]; then
    failed+=("$name (abidiff exit status $rc)")
  elif ! cmp -s "$baseline" "$description"; then
    # Nothing that abidiff counts, yet the description moved: a parameter
    # spelled unsigned long where it was size_t is one such change, the same
    # type to the compiler but not the interface the header promises.
    diff -u "$baseline" "$description" || true
    if ! cmp -s "$here/$name.tools" "$fresh/$name.tools"; then
      echo "the baseline was written by other tools (tests/checks/abi/$name.tools, then this build's):"
      diff "$here/$name.tools" "$fresh/$name.tools" || true
      moved+=("$name")
    else
      failed+=("$name (the description differs)")
    fi
  else
    echo "$name: no change"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "abi: changed against the baseline: ${failed[*]}" >&2
  echo "abi: a deliberate change: $update, with the version bump (CONTRIBUTING.md)" >&2
  exit 1
fi
if [ ${#moved[@]} -gt 0 ]; then
  echo "abi: no change abidiff sees; ${moved[*]} moved with the tools: $update rewrites them"
  exit 0
fi
echo "abi: no change against the baselines"
