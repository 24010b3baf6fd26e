#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Rewrites the ABI baselines, tests/checks/abi/<name>.abi, from fresh builds
# (describe.sh).  For a deliberate ABI change, committed together with
# the version, the SONAME and CHANGELOG.md, or for new tools (CONTRIBUTING.md).
# The same tree gives the same files on any checkout.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
"$here/describe.sh" "$here"
git -C "$here" status --short -- . 2>/dev/null || true
