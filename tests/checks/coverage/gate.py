#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# The gate of check.sh beside it: every line and every branch of src/ that
# the tables leave unreached must be listed, with its reason, in
# exclusions.txt beside it.  Takes gcovr's JSON reports of builds of
# the same sources, which it sums (a line counts as reached when one build
# reaches it; a branch, when the builds agree on the line's branches and one
# reaches it, or else when its own build does).  Prints each unreached line
# or branch that is not listed, and each listed line that no longer needs to
# be, and fails if there is either.
import json
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(os.path.dirname(os.path.dirname(here)))
listed = {}  # (file, stripped line text) -> reason
with open(os.path.join(here, "exclusions.txt")) as f:
    for n, raw in enumerate(f, 1):
        if not raw.strip() or raw.startswith("#"):
            continue
        fields = raw.rstrip("\n").split("\t")
        if len(fields) != 3 or not fields[2].strip():
            sys.exit(f"exclusions.txt:{n}: want file<TAB>line<TAB>reason")
        listed[(fields[0], fields[1].strip())] = fields[2]

# (file, line number) -> [line count, [branch counts of one build], ...]
summed = {}
for path in sys.argv[1:]:
    with open(path) as f:
        for entry in json.load(f)["files"]:
            for line in entry["lines"]:
                if line.get("gcovr/noncode"):
                    continue
                branches = [b["count"] for b in line["branches"]]
                held = summed.setdefault((entry["file"], line["line_number"]), [0])
                held[0] += line["count"]
                same = next((b for b in held[1:] if len(b) == len(branches)), None)
                if same is None:
                    held.append(branches)
                else:
                    same[:] = [a + b for a, b in zip(same, branches)]

unlisted, used = [], set()
texts = {}
for (name, number), (count, *builds) in sorted(summed.items()):
    missed = ["line"] if count == 0 else []
    missed += [f"branch {i}" for branches in builds for i, c in enumerate(branches) if c == 0]
    if not missed:
        continue
    if name not in texts:
        with open(os.path.join(root, name)) as src:
            texts[name] = src.read().split("\n")
    key = (name, texts[name][number - 1].strip())
    if key in listed:
        used.add(key)
    else:
        unlisted.append(f"{name}:{number}: {', '.join(missed)} not reached: {key[1]}")

stale = [f"{file}: listed but reached: {line}" for (file, line) in listed if (file, line) not in used]
for message in unlisted + stale:
    print(message)
for key in sorted(used):
    print(f"excluded {key[0]}: {key[1]}  ({listed[key]})")
if unlisted or stale:
    print(f"coverage gate: {len(unlisted)} unreached and unlisted, {len(stale)} listed but reached")
    sys.exit(1)
print(f"coverage gate: every line and branch of src/ and the engine reached but {len(used)} listed")
