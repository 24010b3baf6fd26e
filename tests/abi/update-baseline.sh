#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites the ABI baselines, tests/abi/<name>.abi, from fresh builds
# (tests/abi/describe.sh).  For a deliberate ABI change only, committed
# together with the version, the SONAME and CHANGELOG.md (CONTRIBUTING.md).
# The same tree gives the same files on any checkout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/describe.sh" "$here"
git -C "$here" status --short -- . 2>/dev/null || true
