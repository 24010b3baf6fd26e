#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Instructions executed per call, from a qemu-user exec log (bench/icount.sh
runs it):

  icount.py [--whole-loop] [--keys] [--arch NAME] [--bulk] NM DRIVER_OUTPUT LOG

Inside each counted library: the exported function and whatever it calls
there, through its return.  With --whole-loop, every instruction run between
a case's marks, wherever it lies: the count for calls inlined into the
driver's loop, the loop's own instructions included.  With --keys, one
"key count" line a case (the gate, tests/checks/icount/gate.py, reads them).
With --bulk, the cases of driver_bulk.cpp (tazel.hpp's arrays and varint
runs, a value each), counted whole.
"""
import argparse
import re
import subprocess
import sys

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


# driver_bulk.cpp's cases, a value each of CALLS in one call (whole loop).
BULK_CASES = [
    ("array_u32_be", "read_array of u32, big-endian", None),
    ("array_u32_le", "read_array of u32, little-endian", None),
    ("array_u16_be", "read_array of u16, big-endian", None),
    ("array_u64_be", "read_array of u64, big-endian", None),
    ("w_array_u32_be", "write_array of u32, big-endian", None),
    ("run_leb128_1", "read_leb128_run, one-byte values", None),
    ("one_leb128_1", "read_leb128, the same values", None),
    ("run_leb128_15", "read_leb128_run, 1-5 bytes", None),
    ("one_leb128_15", "read_leb128, the same values", None),
    ("run_leb128_10", "read_leb128_run, ten-byte values", None),
    ("one_leb128_10", "read_leb128, the same values", None),
    ("w_run_leb128_15", "write_leb128_run, 1-5 bytes", None),
]


def symbols(nm, path):
    out = subprocess.run([nm, "-S", "--defined-only", path], check=True, capture_output=True, text=True).stdout
    syms = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tT":
            syms[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
    return syms


def count(nm, driver_out, log, whole_loop=False, keys=False, arch="aarch64", cases=None):
    cases = cases or CASES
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
    counts = [0] * len(cases)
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
            if marks % 2 == 1 and case < len(cases) and (
                    whole_loop or any(lo <= pc < hi for lo, hi in ranges[cases[case][2]])):
                counts[case] += 1
    if marks != 2 * len(cases):
        sys.exit(f"expected {2 * len(cases)} marks in the log, saw {marks}")
    if keys:
        for (key, _, _), c in zip(cases, counts):
            print(f"{key} {c / calls:.2f}")
        return
    if whole_loop:
        print(f"{arch} instructions executed per loop iteration, everything between the marks, {calls} calls each")
    else:
        print(f"{arch} instructions executed per call inside the library, {calls} calls each, through the return")
    for (_, label, _), c in zip(cases, counts):
        print(f"  {label:36s} {c / calls:6.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--whole-loop", action="store_true")
    parser.add_argument("--keys", action="store_true")
    parser.add_argument("--arch", default="aarch64")
    parser.add_argument("--bulk", action="store_true", help="driver_bulk.cpp's cases")
    parser.add_argument("nm")
    parser.add_argument("driver_output")
    parser.add_argument("log")
    args = parser.parse_args()
    count(args.nm, args.driver_output, args.log, args.whole_loop, args.keys, args.arch,
          BULK_CASES if args.bulk else None)
    return 0


if __name__ == "__main__":
    sys.exit(main())
