#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns Google Benchmark's JSON into a table of ns per value (medians),
then judges the targets.

usage: report.py [--plot DATA] [--counts DIR]... SHARED.json [STATIC.json LTO.json LTO_O2.json]
The first file is the shared build's (peers, floors and tazel.hpp by g++,
tazel_cxx); the others add the tazel_static, tazel_lto, tazel_lto_O2,
clang-built peer and tazel_cxx_clang columns.
tazel_bulk is tazel.hpp's bulk members (impl_tazel_bulk.cpp) in each build;
their targets are judged by bench/bulk-report.py (bench/bulk.sh).
--plot writes the columns bench/comparison.gp draws.  --counts reads a
directory of callgrind dumps of one build's passes (bench_main
--count_instructions, see run.sh): rows under 1 ns a value on both sides
of a target are judged by instructions a value instead of by time."""
import json
import os
import re
import sys

COLUMNS = ["tazel", "tazel_static", "tazel_lto", "tazel_lto_O2", "tazel_cxx", "tazel_cxx_clang", "gst_exported",
           "gst_inline", "gst_inline_clang", "gst_inline_clang_O2", "protobuf", "protobuf_clang", "protobuf_clang_O2",
           "protobuf32", "boost", "call_floor", "inline", "memcpy", "hand_written", "hand_written_clang",
           "hand_written_clang_O2", "tazel_bulk", "tazel_bulk_clang", "tazel_bulk_clang_O2"]
ORDER = ["read_u8", "read_u32_be", "read_u32_le", "read_u64_be", "read_u64_le", "skip_16",
         "varint_small", "varint_mixed", "varint_ten", "bits_1", "bits_3", "bits_7", "bits_13", "bits_32",
         "bits_64", "raw_16", "raw_4k", "raw_1m", "string_16", "append_u32_be", "append_u32_le",
         "append_varint_small", "append_varint_mixed", "append_varint_ten", "append_raw_4k",
         "format_wire", "format_boxes", "format_bits", "format_wire_mem", "format_boxes_mem", "format_bits_mem",
         "raw_16_mem", "string_16_mem", "array_u16_be", "array_u32_be", "array_u64_be", "array_u32_le",
         "append_array_u32_be"]
# What bench/comparison.gp draws, in its order: through a call, then inlined.
PLOT = ["tazel", "tazel_static", "gst_exported", "protobuf", "hand_written", "tazel_lto", "tazel_lto_O2",
        "gst_inline_clang", "protobuf_clang", "hand_written_clang", "hand_written_clang_O2", "tazel_bulk_clang_O2"]
# The two LTO builds: the suffix of their columns, and their name in the targets.
LEVELS = [("", "-O3"), ("_O2", "-O2")]
INLINE_PEERS = ["gst_inline_clang", "protobuf_clang"]
# Whole formats through the shared library: (workload, numerator, denominator, at most).
SHARED_TARGETS = [("format_boxes", "gst_exported", 1.0), ("format_bits", "gst_exported", 1.0)]
# Against the hand-written parser built by the same clang at the same level.
HAND_LIMITS = {"format_wire": 1.1, "format_boxes": 1.25, "format_bits": 1.5,
               "format_wire_mem": 1.1, "format_boxes_mem": 1.5, "format_bits_mem": 3.0}
# tazel.hpp at plain -O2 (g++, clang) against the C calls inlined by LTO at
# -O2: these loops, at most this, by instructions and by time alike.
FACE_COLUMNS = [("tazel_cxx", "g++"), ("tazel_cxx_clang", "clang")]
FACE_TARGETS = ["read_u32_be", "bits_13", "varint_mixed", "string_16", "format_boxes"]
FACE_LIMIT = 1.05
# Below this on both sides a time ratio is noise (a cycle is about 0.3 ns).
TIMED_FLOOR_NS = 1.0
BITS_LIMIT = 0.8


def load(paths):
    ns, order, ctx = {}, [], None
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        ctx = ctx or data["context"]
        for b in data["benchmarks"]:
            if b.get("aggregate_name") != "median":
                continue
            workload, impl = b["run_name"].split("/")
            unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            ns.setdefault(workload, {})[impl] = b["real_time"] * unit / b["values"]
            if workload not in order:
                order.append(workload)
    order.sort(key=lambda w: ORDER.index(w) if w in ORDER else len(ORDER))
    return ns, order, ctx


def load_counts(directory, counts):
    """Instructions a value of each workload/impl from one callgrind run."""
    values = {}
    with open(os.path.join(directory, "values.txt")) as f:
        for line in f:
            p = line.split()
            if len(p) == 3 and p[0] == "values":
                values[p[1]] = int(p[2])
    for name in os.listdir(directory):
        if not re.fullmatch(r"cg\.out\.\d+", name):
            continue
        what = total = None
        with open(os.path.join(directory, name)) as f:
            for line in f:
                prefix = "desc: Trigger: Client Request: "
                if line.startswith(prefix):
                    what = line[len(prefix):].strip()
                elif line.startswith("totals: "):
                    total = int(line.split()[1])
        if what in values and total is not None:
            workload, impl = what.split("/")
            counts.setdefault(workload, {})[impl] = total / values[what]


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "-"


def best(r, names):
    present = [(r[c], c) for c in names if c in r]
    return min(present) if present else (None, None)


def judged(x, limit):
    """The figure as printed decides: 1.004 shows, and counts, as 1.00."""
    return f"{x:.2f} {'met' if round(x, 2) <= limit else 'MISSED'}"


def verdict(ns, counts, w, num, den, limit, judge=judged):
    """One target's cell: the time ratio and its verdict, or, under 1 ns a
    value on both sides, the time ratio and the verdict of the instruction
    ratio, "(instr. R)"; the instruction ratio is shown wherever counted.
    judge gives a verdict of a ratio against the limit (judged: at most)."""
    r = ns.get(w, {})
    if num not in r or den not in r:
        return None
    if r[den] < 0.005:
        return "no ratio (the peer's loop was removed)"
    x = r[num] / r[den]
    c = counts.get(w, {})
    y = c[num] / c[den] if num in c and c.get(den) else None
    if r[num] < TIMED_FLOOR_NS and r[den] < TIMED_FLOOR_NS:
        if y is None:
            return f"{judge(x, limit)} (under 1 ns, not counted)"
        return f"{x:.2f} (instr. {judge(y, limit)})"
    return judge(x, limit) + (f" (instr. {y:.2f})" if y is not None else "")


def face_verdict(ns, counts, w, num):
    """A face twin against the C loop: its time ratio and its instruction
    ratio, each judged, since the face's target holds for both."""
    r, c = ns.get(w, {}), counts.get(w, {})
    den = "tazel_lto_O2"
    if num not in r or den not in r:
        return None
    cell = "time " + judged(r[num] / r[den], FACE_LIMIT)
    if num in c and c.get(den):
        cell += f", instr. {c[num]:.2f} / {c[den]:.2f} = {judged(c[num] / c[den], FACE_LIMIT)}"
    else:
        cell += ", instr. not counted"
    return cell


def main(argv):
    plot, count_dirs = None, []
    while argv[:1] in (["--plot"], ["--counts"]):
        if argv[0] == "--plot":
            plot = argv[1]
        else:
            count_dirs.append(argv[1])
        argv = argv[2:]
    ns, order, ctx = load(argv)
    counts = {}
    for d in count_dirs:
        load_counts(d, counts)
    print(f"{ctx.get('host_name', '')}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"{ctx.get('library_build_type', '')} benchmark library; ns per value, medians")
    # protobuf's stream classes are mostly header-inline, so it gets a ratio
    # of its own beside GStreamer's exported functions.  Each LTO column is
    # set against the header-inline peers built by the same clang at the same
    # level, and against the hand-written parser built alike.
    head = ["workload"] + COLUMNS + ["tazel/gst_exported", "tazel/protobuf", "tazel/call floor", "tazel/floor",
                                     "tazel_lto/best inline", "tazel_lto_O2/best inline O2", "tazel_lto/floor",
                                     "tazel_lto_O2/floor O2", "tazel_cxx/tazel_lto_O2", "tazel_cxx_clang/tazel_lto_O2"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for w in order:
        r = ns[w]
        t = r.get("tazel")
        floor = r.get("inline", r.get("memcpy", r.get("hand_written")))
        row = [w] + [f"{r[c]:.2f}" if c in r else "-" for c in COLUMNS]
        row += [ratio(t, r.get("gst_exported")), ratio(t, r.get("protobuf")), ratio(t, r.get("call_floor")),
                ratio(t, floor)]
        row += [ratio(r.get("tazel_lto" + s), best(r, [p + s for p in INLINE_PEERS])[0]) for s, _ in LEVELS]
        row += [ratio(r.get("tazel_lto" + s), r.get("hand_written_clang" + s)) for s, _ in LEVELS]
        row += [ratio(r.get(c), r.get("tazel_lto_O2")) for c, _ in FACE_COLUMNS]
        print("| " + " | ".join(row) + " |")

    # The targets, one row each, a column a level of the LTO build.
    rows = []
    for w, den, limit in SHARED_TARGETS:
        cell = verdict(ns, counts, w, "tazel", den, limit)
        if cell:
            rows.append((w, f"shared / {den} at most {limit:.2f}", cell, "-"))
    for w in order:
        cells = []
        for s, _ in LEVELS:
            _, peer = best(ns[w], [p + s for p in INLINE_PEERS])
            cells.append(verdict(ns, counts, w, "tazel_lto" + s, peer, 1.0) if peer else None)
        # GStreamer is the bit fields' only inline peer: its stricter target stands for both.
        if any(cells) and not w.startswith("bits_"):
            rows.append((w, "LTO / best inline peer at most 1.00", *[c or "-" for c in cells]))
        if w.startswith("bits_"):
            cells = [verdict(ns, counts, w, "tazel_lto" + s, "gst_inline_clang" + s, BITS_LIMIT) for s, _ in LEVELS]
            if any(cells):
                rows.append((w, f"LTO / GStreamer inline at most {BITS_LIMIT:.2f}", *[c or "-" for c in cells]))
        if w in HAND_LIMITS:
            limit = HAND_LIMITS[w]
            cells = [verdict(ns, counts, w, "tazel_lto" + s, "hand_written_clang" + s, limit) for s, _ in LEVELS]
            if any(cells):
                rows.append((w, f"LTO / hand-written at most {limit:.2f}", *[c or "-" for c in cells]))
    if rows:
        print("\ntargets: each LTO level against the peers and hand-written parsers built alike; the time ratio, "
              "and (instr. R) the ratio of instructions a value, which judges a row under 1 ns a value on both "
              "sides:\n")
        print("| workload | target | " + " | ".join(f"LTO {name}" for _, name in LEVELS) + " |")
        print("|---|---|" + "---|" * len(LEVELS))
        for row in rows:
            print("| " + " | ".join(row) + " |")
        missed = sum(cell.count("MISSED") for row in rows for cell in row[2:])
        print(f"\n{len(rows)} targets, {missed} cells missed")
    face = [(w, [face_verdict(ns, counts, w, c) for c, _ in FACE_COLUMNS]) for w in FACE_TARGETS if w in ns]
    if any(any(cells) for _, cells in face):
        print(f"\ntazel.hpp at plain -O2 against the C calls with the LTO archive at -O2 (tazel_lto_O2), at most "
              f"{FACE_LIMIT:.2f} by time and by instructions a value:\n")
        print("| workload | " + " | ".join(f"{name} -O2 / C LTO -O2" for _, name in FACE_COLUMNS) + " |")
        print("|---|" + "---|" * len(FACE_COLUMNS))
        for w, cells in face:
            print(f"| {w} | " + " | ".join(c or "-" for c in cells) + " |")
        missed = sum((c or "").count("MISSED") for _, cells in face for c in cells)
        print(f"\n{missed} face ratios missed")
    if plot:
        with open(plot, "w") as f:
            f.write("# workload " + " ".join(PLOT) + "\n")
            for w in order:
                # A log scale has no place for a loop the compiler removed (0.00).
                cells = [f"{ns[w][c]:.4g}" if ns[w].get(c, 0) >= 0.005 else "-" for c in PLOT]
                f.write(w + " " + " ".join(cells) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
