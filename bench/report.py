#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Turns Google Benchmark's JSON into a table of ns per value (medians).

usage: report.py [--plot DATA] SHARED.json [STATIC.json LTO.json]
The first file is the shared build's (peers and floors); the others add
the tazel_static, tazel_lto and clang-built peer columns.  --plot writes
the columns bench/comparison.gp draws."""
import json
import sys

COLUMNS = ["tazel", "tazel_static", "tazel_lto", "gst_exported", "gst_inline", "gst_inline_clang", "protobuf",
           "protobuf_clang", "protobuf32", "boost", "call_floor", "inline", "memcpy", "hand_written",
           "hand_written_clang"]
ORDER = ["read_u8", "read_u32_be", "read_u32_le", "read_u64_be", "read_u64_le", "skip_16",
         "varint_small", "varint_mixed", "varint_ten", "bits_1", "bits_3", "bits_7", "bits_13", "bits_32",
         "bits_64", "raw_16", "raw_4k", "raw_1m", "string_16", "append_u32_be", "append_u32_le",
         "append_varint_small", "append_varint_mixed", "append_varint_ten", "append_raw_4k",
         "format_wire", "format_boxes", "format_bits"]
# What bench/comparison.gp draws, in its order: through a call, then inlined.
PLOT = ["tazel", "tazel_static", "gst_exported", "protobuf", "hand_written", "tazel_lto", "gst_inline_clang",
        "protobuf_clang", "hand_written_clang"]
# The whole-format targets: (workload, what, numerator, denominators (the
# smallest present is taken), at most).
TARGETS = [
    ("format_boxes", "shared / gst_exported", "tazel", ["gst_exported"], 1.0),
    ("format_bits", "shared / gst_exported", "tazel", ["gst_exported"], 1.0),
    ("format_wire", "lto / best inline peer", "tazel_lto", ["gst_inline_clang", "protobuf_clang"], 1.0),
    ("format_boxes", "lto / best inline peer", "tazel_lto", ["gst_inline_clang", "protobuf_clang"], 1.0),
    ("format_bits", "lto / best inline peer", "tazel_lto", ["gst_inline_clang", "protobuf_clang"], 1.0),
    ("format_wire", "lto / hand-written", "tazel_lto", ["hand_written_clang"], 1.1),
    ("format_boxes", "lto / hand-written", "tazel_lto", ["hand_written_clang"], 1.25),
    ("format_bits", "lto / hand-written", "tazel_lto", ["hand_written_clang"], 1.5),
]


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


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "-"


def main(argv):
    plot = None
    if argv[:1] == ["--plot"]:
        plot, argv = argv[1], argv[2:]
    ns, order, ctx = load(argv)
    print(f"{ctx.get('host_name', '')}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"{ctx.get('library_build_type', '')} benchmark library; ns per value, medians")
    # protobuf's stream classes are mostly header-inline, so it gets a ratio
    # of its own beside GStreamer's exported functions.  The LTO column is
    # set against the header-inline peers built by the same clang.
    # The floor of a whole format is its hand-written parser, built by the
    # same compiler as the column set against it.
    head = ["workload"] + COLUMNS + ["tazel/gst_exported", "tazel/protobuf", "tazel/call floor", "tazel/floor",
                                     "tazel_lto/gst_inline_clang", "tazel_lto/best inline", "tazel_lto/floor"]
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for w in order:
        r = ns[w]
        t, lto = r.get("tazel"), r.get("tazel_lto")
        floor = r.get("inline", r.get("memcpy", r.get("hand_written")))
        inline_peers = [r[c] for c in ("gst_inline_clang", "protobuf_clang") if c in r]
        row = [w] + [f"{r[c]:.2f}" if c in r else "-" for c in COLUMNS]
        row += [ratio(t, r.get("gst_exported")), ratio(t, r.get("protobuf")), ratio(t, r.get("call_floor")),
                ratio(t, floor), ratio(lto, r.get("gst_inline_clang")),
                ratio(lto, min(inline_peers) if inline_peers else None), ratio(lto, r.get("hand_written_clang"))]
        print("| " + " | ".join(row) + " |")
    printed_head = False
    for w, what, num, dens, limit in TARGETS:
        r = ns.get(w, {})
        present = [r[d] for d in dens if d in r]
        if num not in r or not present:
            continue
        if not printed_head:
            print("\nwhole-format targets:")
            printed_head = True
        x = r[num] / min(present)
        print(f"  {w:13} {what:24} {x:5.2f}  (at most {limit:.2f}: {'met' if x <= limit else 'MISSED'})")
    if plot:
        with open(plot, "w") as f:
            f.write("# workload " + " ".join(PLOT) + "\n")
            for w in order:
                # A log scale has no place for a loop the compiler removed (0.00).
                cells = [f"{ns[w][c]:.4g}" if ns[w].get(c, 0) >= 0.005 else "-" for c in PLOT]
                f.write(w + " " + " ".join(cells) + "\n")


if __name__ == "__main__":
    main(sys.argv[1:])
