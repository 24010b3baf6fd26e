#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The instruction-count check (CTest label icount): bench/icount.sh in each
build (shared, lto, lto-O2) for aarch64 and x86-64, every count against its
bound and rule in bench/icount-bounds.txt.  qemu counts exactly, so the
check does not depend on the machine's load.

usage: icount.py [--lower]
--lower writes the counts that went below their bounds into the table
(never a higher one) and then checks.
Takes TAZEL_SOURCE_DIR and TAZEL_BINARY_DIR from the environment when set
(the build trees go under TAZEL_BINARY_DIR/icount)."""
import os
import re
import subprocess
import sys

SRC = os.environ.get("TAZEL_SOURCE_DIR") or os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TABLE = os.path.join(SRC, "bench", "icount-bounds.txt")
ARCHS = ["aarch64", "x86_64"]
BUILDS = ["shared", "lto", "lto-O2"]


def read_table():
    rows = []
    with open(TABLE) as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            p = line.split()
            if len(p) not in (4, 5) or p[0] not in ARCHS or p[1] not in BUILDS:
                sys.exit(f"{TABLE}:{n}: expected: arch build case bound [rule]")
            rows.append({"line": n, "arch": p[0], "build": p[1], "key": p[2], "bound": float(p[3]),
                         "rule": p[4] if len(p) == 5 else None})
    return rows


def measure():
    env = dict(os.environ)
    if os.environ.get("TAZEL_BINARY_DIR"):
        env["ICOUNT_BUILD_ROOT"] = os.path.join(os.environ["TAZEL_BINARY_DIR"], "icount")
    counts = {}
    for arch in ARCHS:
        for build in BUILDS:
            out = subprocess.run([os.path.join(SRC, "bench", "icount.sh"), build, arch, "--keys"], env=env,
                                 check=True, capture_output=True, text=True).stdout
            for line in out.splitlines():
                key, value = line.split()
                # The loop's entry and exit, spread over the calls, add a few
                # hundredths: a count is its figure to one decimal.
                counts[arch, build, key] = round(float(value), 1)
    return counts


def rule_limit(row, counts):
    m = re.fullmatch(r"(?:([\w-]+):)?(\w+)(?:\+(\d+))?", row["rule"])
    if not m:
        sys.exit(f"{TABLE}:{row['line']}: rule {row['rule']!r} is neither KEY+N nor BUILD:KEY")
    build, key, extra = m.group(1) or row["build"], m.group(2), int(m.group(3) or 0)
    if (row["arch"], build, key) not in counts:
        sys.exit(f"{TABLE}:{row['line']}: rule {row['rule']!r} names no measured count")
    return counts[row["arch"], build, key] + extra


def fmt(x):
    return f"{x:g}"


def lower(rows, counts):
    with open(TABLE) as f:
        lines = f.readlines()
    for row in rows:
        c = counts.get((row["arch"], row["build"], row["key"]))
        if c is not None and c < row["bound"]:
            m = re.match(r"(\S+\s+\S+\s+\S+\s+)(\S+)(.*)", lines[row["line"] - 1], re.S)
            lines[row["line"] - 1] = m.group(1) + fmt(c).ljust(len(m.group(2))) + m.group(3)
            print(f"lowered {row['arch']} {row['build']} {row['key']}: {fmt(row['bound'])} -> {fmt(c)}")
    with open(TABLE, "w") as f:
        f.writelines(lines)


def main(argv):
    rows = read_table()
    counts = measure()
    if argv[:1] == ["--lower"]:
        lower(rows, counts)
        rows = read_table()
    failures = []
    verdicts = {}
    for row in rows:
        where = (row["arch"], row["build"], row["key"])
        if where not in counts:
            failures.append(f"{' '.join(where)}: no such count")
            continue
        c = counts[where]
        v = "ok"
        if c > row["bound"]:
            v = "ABOVE"
            failures.append(f"{' '.join(where)}: {fmt(c)} is above its bound {fmt(row['bound'])}")
        elif c < row["bound"]:
            v = "BELOW"
            failures.append(f"{' '.join(where)}: {fmt(c)} is below its bound {fmt(row['bound'])}: lower the bound "
                            f"(tests/checks/icount.py --lower)")
        if row["rule"]:
            limit = rule_limit(row, counts)
            if c > limit:
                v = "RULE"
                failures.append(f"{' '.join(where)}: {fmt(c)} breaks its rule {row['rule']} (at most {fmt(limit)})")
        verdicts[where] = (row, v)
    keys = []
    for arch, build, key in counts:
        if key not in keys:
            keys.append(key)
    for arch in ARCHS:
        print(f"\n{arch}: instructions a call (bound; rule)")
        print("| case | " + " | ".join(BUILDS) + " |")
        print("|---|" + "---|" * len(BUILDS))
        for key in keys:
            cells = []
            for build in BUILDS:
                c = counts.get((arch, build, key))
                if (arch, build, key) not in verdicts:
                    cells.append("-" if c is None else f"{fmt(c)} (unbounded)")
                    continue
                row, v = verdicts[arch, build, key]
                rule = f"; {row['rule']} = {fmt(rule_limit(row, counts))}" if row["rule"] else ""
                cells.append(f"{fmt(c)} ({fmt(row['bound'])}{rule}){'' if v == 'ok' else ' ' + v}")
            print(f"| {key} | " + " | ".join(cells) + " |")
    if failures:
        print("\nicount: FAILED")
        for f in failures:
            print("  " + f)
        return 1
    print(f"\nicount: {len(rows)} counts within their bounds and rules")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
