#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instruction counts of the hot calls under qemu-user.

  icount.py count [--whole-loop] [--keys] [--arch NAME] NM DRIVER_OUTPUT LOG
      Instructions executed per call inside each counted library, from a
      qemu-user exec log (bench/icount.sh runs it): the exported function and
      whatever it calls there, through its return.  With --whole-loop, every
      instruction run between a case's marks, wherever it lies: the count for
      calls inlined into the driver's loop, the loop's own instructions
      included.  With --keys, one "key count" line a case.
  icount.py check [--lower]
      The CTest check (label icount): bench/icount.sh --keys in each build
      (shared, lto, lto-O2) for aarch64 and x86-64, every count against its
      bound and rule in bench/icount-bounds.txt.  qemu counts exactly, so the
      check does not depend on the machine's load.  --lower writes the counts
      that went below their bounds into the table (never a higher one) and
      then checks.  Takes TAZEL_SOURCE_DIR and TAZEL_BINARY_DIR from the
      environment when set (the build trees go under TAZEL_BINARY_DIR/icount).
"""
import argparse
import os
import re
import subprocess
import sys

SRC = os.environ.get("TAZEL_SOURCE_DIR") or os.path.normpath(os.path.join(os.path.dirname(__file__), ".."))

# ------------------------------------------------------------------ count

# The driver's cases, in the order of its marks: (key, label, library).
CASES = [
    ("u32_be", "tazel_u32, big-endian", "tazel"),
    ("u32_le", "tazel_u32, little-endian", "tazel"),
    ("u8", "tazel_u8", "tazel"),
    ("leb128_1", "tazel_leb128, one byte", "tazel"),
    ("bits13", "tazel_bits(13)", "tazel"),
    ("w_u32_be", "tazelw_u32, big-endian", "tazel"),
    ("w_u32_le", "tazelw_u32, little-endian", "tazel"),
    ("w_leb128_1", "tazelw_leb128, one byte", "tazel"),
    ("w_leb128_23", "tazelw_leb128, two or three bytes", "tazel"),
    ("floor_read_be", "floor_read_u32, big-endian", "floor"),
    ("floor_read_le", "floor_read_u32, little-endian", "floor"),
    ("floor_append_be", "floor_append_u32, big-endian", "floor"),
    ("floor_append_le", "floor_append_u32, little-endian", "floor"),
]


def symbols(nm, path):
    out = subprocess.run([nm, "-S", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tT":
            syms[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
    return syms


def count(nm, driver_out, log, whole_loop=False, keys=False, arch="aarch64"):
    bases, files = {}, {}
    mark = calls = None
    with open(driver_out) as f:
        for line in f:
            p = line.split()
            if p[0] == "base":
                bases[p[1]] = int(p[2], 16)
                files[p[1]] = p[3]
            elif p[0] == "mark":
                mark = int(p[1], 16)
            elif p[0] == "calls":
                calls = int(p[1])
    ranges = {}  # library: [(lo, hi)] of its functions
    for lib in bases:
        ranges[lib] = [(bases[lib] + off, bases[lib] + off + size) for off, size in symbols(nm, files[lib]).values()]
    pc_re = re.compile(r"Trace \d+: 0x[0-9a-f]+ \[[0-9a-f]+/([0-9a-f]+)/")
    marks = 0
    counts = [0] * len(CASES)
    with open(log) as f:
        for line in f:
            m = pc_re.match(line)
            if not m:
                continue
            pc = int(m.group(1), 16)
            if pc == mark:
                marks += 1
                continue
            case = marks // 2
            if marks % 2 == 1 and case < len(CASES) and (
                    whole_loop or any(lo <= pc < hi for lo, hi in ranges[CASES[case][2]])):
                counts[case] += 1
    if marks != 2 * len(CASES):
        sys.exit(f"expected {2 * len(CASES)} marks in the log, saw {marks}")
    if keys:
        for (key, _, _), c in zip(CASES, counts):
            print(f"{key} {c / calls:.2f}")
        return
    if whole_loop:
        print(f"{arch} instructions executed per loop iteration, everything between the marks, {calls} calls each")
    else:
        print(f"{arch} instructions executed per call inside the library, {calls} calls each, through the return")
    for (_, label, _), c in zip(CASES, counts):
        print(f"  {label:36s} {c / calls:6.2f}")


# ------------------------------------------------------------------ check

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


def check(lower_bounds=False):
    rows = read_table()
    counts = measure()
    if lower_bounds:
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
                            f"(bench/icount.py check --lower)")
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


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("count")
    p.add_argument("--whole-loop", action="store_true")
    p.add_argument("--keys", action="store_true")
    p.add_argument("--arch", default="aarch64")
    p.add_argument("nm")
    p.add_argument("driver_output")
    p.add_argument("log")
    p = sub.add_parser("check")
    p.add_argument("--lower", action="store_true")
    args = parser.parse_args()
    if args.command == "count":
        count(args.nm, args.driver_output, args.log, args.whole_loop, args.keys, args.arch)
        return 0
    return check(args.lower)


if __name__ == "__main__":
    sys.exit(main())
