#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The instruction-count gate (CTest label icount): bench/icount.sh --keys in
each build (shared, lto, lto-O2) for aarch64 and x86-64 under qemu-user, every
count against its bound and rule in bounds.txt beside this script.  qemu
counts exactly, so the gate does not depend on the machine's load.

  tests/checks/icount/gate.py [--lower]

A count above its bound, or breaking its rule, fails.  A count below its
bound passes, and the gate prints the command that lowers the bound: --lower
writes the lower figures into bounds.txt (never a higher one), then checks.
The counts of the run go to <build>/icount/counts.txt, where the release
check reads them: a release fails while a bound stands above its count.
Takes TAZEL_SOURCE_DIR and TAZEL_BINARY_DIR from the environment when set.
"""
import argparse
import concurrent.futures
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.environ.get("TAZEL_SOURCE_DIR") or os.path.normpath(os.path.join(HERE, "..", "..", ".."))
BUILD = os.path.join(os.environ.get("TAZEL_BINARY_DIR") or os.path.join(SRC, "build"), "icount")
TABLE = os.path.join(HERE, "bounds.txt")
COUNTS = os.path.join(BUILD, "counts.txt")
SELF = os.path.relpath(os.path.abspath(__file__), SRC)
ARCHS = ["aarch64", "x86_64"]
BUILDS = ["shared", "lto", "lto-O2"]


def read_table(path=TABLE):
    rows = []
    with open(path) as f:
        for n, line in enumerate(f, 1):
            if line.startswith("#") or not line.strip():
                continue
            p = line.split()
            if len(p) not in (4, 5) or p[0] not in ARCHS or p[1] not in BUILDS:
                sys.exit(f"{path}:{n}: expected: arch build case bound [rule]")
            rows.append({"line": n, "arch": p[0], "build": p[1], "key": p[2], "bound": float(p[3]),
                         "rule": p[4] if len(p) == 5 else None})
    return rows


def compiler(build_dir):
    """The C++ compiler of a build tree and its version line."""
    found = glob.glob(os.path.join(build_dir, "CMakeFiles", "*", "CMakeCXXCompiler.cmake"))
    with open(found[0]) as f:
        path = re.search(r'^set\(CMAKE_CXX_COMPILER "(.*)"\)$', f.read(), re.M)[1]
    out = subprocess.run([path, "--version"], check=True, capture_output=True, text=True).stdout
    return out.splitlines()[0]


def measure():
    env = dict(os.environ, ICOUNT_BUILD_ROOT=BUILD)
    counts, tools = {}, {}
    runs = [(arch, build) for arch in ARCHS for build in BUILDS]

    def keys(run):
        return subprocess.run([os.path.join(SRC, "bench", "icount.sh"), run[1], run[0], "--keys"], env=env,
                              check=True, capture_output=True, text=True).stdout

    # Each run builds a tree of its own and counts in one qemu process, one
    # core's work: side by side as the build's parallelism allows.
    jobs = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or 1)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        outs = list(pool.map(keys, runs))
    for (arch, build), out in zip(runs, outs):
        for line in out.splitlines():
            key, value = line.split()
            # The loop's entry and exit, spread over the calls, add a few
            # hundredths: a count is its figure to one decimal.
            counts[arch, build, key] = round(float(value), 1)
        tools.setdefault(compiler(os.path.join(BUILD, f"icount-{arch}-{build}")), []).append(f"{arch} {build}")
    with open(COUNTS, "w") as f:
        f.writelines(f"{a} {b} {k} {fmt(c)}\n" for (a, b, k), c in counts.items())
    return counts, tools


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
    os.makedirs(BUILD, exist_ok=True)
    rows = read_table()
    counts, tools = measure()
    print("measured with: " + "; ".join(f"{tool} ({', '.join(where)})" for tool, where in tools.items()))
    if lower_bounds:
        lower(rows, counts)
        rows = read_table()
    failures, below = [], []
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
            v = "below"
            below.append(f"{' '.join(where)}: {fmt(c)} is below its bound {fmt(row['bound'])}")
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
    if below:
        print(f"\n{len(below)} counts below their bounds (the release check refuses them until the bounds follow):")
        for b in below:
            print("  " + b)
        print(f"lower the bounds: {SELF} --lower")
    if failures:
        print("\nicount: FAILED")
        for f in failures:
            print("  " + f)
        print(f"A rise on purpose raises its bound in {os.path.relpath(TABLE, SRC)} by hand, the commit saying why;"
              " bench/icount.sh BUILD ARCH shows one build's counts.")
        return 1
    print(f"\nicount: {len(rows)} counts within their bounds and rules")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--lower", action="store_true", help="write the counts that went below their bounds")
    return check(parser.parse_args().lower)


if __name__ == "__main__":
    sys.exit(main())
