#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs shellcheck over every shell script in the checkout, at every severity:
# each *.sh and each file whose first line starts a shell (.ci/run).  The
# scripts are found with git, tracked or not yet added (ignored files left
# out), so a new script is checked from the moment it exists.
set -euo pipefail
cd "$(dirname "$0")/../../.."
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "check-shell.sh: needs a git checkout" >&2; exit 1; }

scripts=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] || continue  # deleted, not yet staged
  if [[ $file == *.sh ]]; then
    scripts+=("$file")
  else
    first=
    IFS= read -r first < "$file" || true
    [[ $first =~ ^#!.*[/\ ](ba|da|k)?sh([[:space:]]|$) ]] && scripts+=("$file")
  fi
done < <(git ls-files -z --cached --others --exclude-standard)
[ ${#scripts[@]} -gt 0 ] || { echo "check-shell.sh: found no script" >&2; exit 1; }

shellcheck --version | sed -n 's/^version: /shellcheck /p'
printf '   %s\n' "${scripts[@]}"
shellcheck --severity=style "${scripts[@]}"
echo "shellcheck: 0 findings in ${#scripts[@]} scripts"
