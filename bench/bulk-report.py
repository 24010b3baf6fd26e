#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The tables of bench/bulk.sh: tazel.hpp's bulk members against what they
stand for, a column pair per build, each target judged.

usage: bulk-report.py [--counts BUILD=DIR]... BUILD=RESULTS.json...
Each BUILD is a build tree of bench/bulk.sh (O2: clang ThinLTO -O2 for the
baseline x86-64; v3: the same with -march=x86-64-v3); --counts names the
callgrind dumps of one build's passes (bench_main --count_instructions), by
which a row under 1 ns a value on both sides is judged, as report.py does."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import report  # noqa: E402  (bench/report.py, beside this file)

S = "_clang_O2"  # the suffix of every column these builds time
# The face's records against the hand-written parser, at most this, and
# ahead of GStreamer's inline reader (below 1.00), in the memory-sink style.
RECORD_ROWS = ["format_boxes_mem", "format_bits_mem", "format_boxes", "format_bits"]
RECORD_HAND_LIMIT = 1.10
# 1 MiB of values against memcpy of the same MiB, in the -march=x86-64-v3 build.
ARRAY_ROWS = ["array_u16_be", "array_u32_be", "array_u64_be", "array_u32_le", "append_array_u32_be"]
ARRAY_MEMCPY_LIMIT = 1.25
ARRAY_TARGET_BUILD = "v3"
# Runs of varints against the single-read loop of the same stream (the C
# calls inlined by LTO), in the -march=x86-64-v3 build: at least this fast.
RUN_ROWS = {"varint_small": 1.0, "varint_mixed": 2.0, "varint_ten": 1.0}
RUN_TARGET_BUILD = "v3"
# The short copies through the face with the reader in memory, against
# GStreamer's inline reader: by instructions (under 1 ns a value) at most this.
SHORT_COPY_LIMIT = 1.00


def judged_at_least(x, limit):
    return f"{x:.2f} {'met' if round(x, 2) >= limit else 'MISSED'}"


def cell(ns, counts, w, num, den, limit, at_least=False):
    """report.py's verdict of num/den at most limit; with at_least, of the
    speed-up den/num at least limit."""
    if at_least:
        v = report.verdict(ns, counts, w, den, num, limit, judge=judged_at_least)
    else:
        v = report.verdict(ns, counts, w, num, den, limit)
    return v or "-"


def table_head(head):
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))


def main(argv):
    count_dirs = {}
    while argv[:1] == ["--counts"]:
        build, d = argv[1].split("=", 1)
        count_dirs[build] = d
        argv = argv[2:]
    builds = []
    ns, counts = {}, {}
    for arg in argv:
        build, path = arg.split("=", 1)
        builds.append(build)
        ns[build], _, ctx = report.load([path])
        counts[build] = {}
        if build in count_dirs:
            report.load_counts(count_dirs[build], counts[build])
    print(f"{ctx.get('host_name', '')}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz; medians; "
          f"builds: " + ", ".join(builds))
    missed = 0

    print("\n### Records (tazel.hpp read_record, a plain -O2 object) against the hand-written parser and "
          "GStreamer's inline reader, both by clang -O2, ns a value\n")
    head = ["workload"]
    for b in builds:
        head += [f"{b}: record", f"{b}: C calls LTO", f"{b}: hand-written", f"{b}: GStreamer inline",
                 f"{b}: record / hand-written (at most {RECORD_HAND_LIMIT:.2f})",
                 f"{b}: record / GStreamer (below 1.00)"]
    table_head(head)
    for w in RECORD_ROWS:
        row = [w]
        for b in builds:
            r = ns[b].get(w, {})
            row += [f"{r[k]:.3f}" if k in r else "-" for k in
                    ("tazel_bulk" + S, "tazel_lto_O2", "hand_written" + S, "gst_inline" + S)]
            hand = cell(ns[b], counts[b], w, "tazel_bulk" + S, "hand_written" + S, RECORD_HAND_LIMIT)
            gst = cell(ns[b], counts[b], w, "tazel_bulk" + S, "gst_inline" + S, 0.99)
            row += [hand, gst]
            if w.endswith("_mem"):
                missed += hand.count("MISSED") + gst.count("MISSED")
        print("| " + " | ".join(row) + " |")

    print("\n### Arrays of 1 MiB (tazel.hpp read_array / write_array) against memcpy of the same MiB and the "
          "scalar loop, us a pass\n")
    head = ["workload"]
    for b in builds:
        limit = f" (at most {ARRAY_MEMCPY_LIMIT:.2f})" if b == ARRAY_TARGET_BUILD else ""
        head += [f"{b}: array", f"{b}: memcpy", f"{b}: GB/s", f"{b}: array / memcpy{limit}"]
    table_head(head)
    for w in ARRAY_ROWS:
        row = [w]
        for b in builds:
            r = ns[b].get(w, {})
            m = ns[b].get("raw_1m", {}).get("memcpy_same" + S)
            t = r.get("tazel_bulk" + S)
            row += [f"{t / 1e3:.1f}" if t else "-", f"{m / 1e3:.1f}" if m else "-",
                    f"{(1 << 20) / t:.1f}" if t else "-"]
            if t and m:
                x = t / m
                verdict = report.judged(x, ARRAY_MEMCPY_LIMIT) if b == ARRAY_TARGET_BUILD else f"{x:.2f}"
                if b == ARRAY_TARGET_BUILD:
                    missed += verdict.count("MISSED")
                row.append(verdict)
            else:
                row.append("-")
        print("| " + " | ".join(row) + " |")

    print("\n### Runs of varints (tazel.hpp read_leb128_run, 4096 values a call) against the single-read loop "
          "(C calls inlined by LTO) and protobuf, ns a value; speed-up = single / run\n")
    head = ["stream"]
    for b in builds:
        head += [f"{b}: run (flags' form)", f"{b}: run (portable)", f"{b}: single reads", f"{b}: protobuf",
                 f"{b}: speed-up, flags' form", f"{b}: speed-up, portable"]
    table_head(head)
    for w, limit in RUN_ROWS.items():
        row = [f"{w} (at least {limit:.2f} in {RUN_TARGET_BUILD})"]
        for b in builds:
            r = ns[b].get(w, {})
            row += [f"{r[k]:.3f}" if k in r else "-" for k in
                    ("tazel_bulk" + S, "tazel_bulk_portable" + S, "tazel_lto_O2", "protobuf" + S)]
            for form in ("tazel_bulk" + S, "tazel_bulk_portable" + S):
                c = cell(ns[b], counts[b], w, form, "tazel_lto_O2", limit, at_least=True)
                if b == RUN_TARGET_BUILD and form == "tazel_bulk" + S:
                    missed += c.count("MISSED")
                elif "met" in c or "MISSED" in c:
                    c = c.replace(" met", "").replace(" MISSED", "")
                row.append(c)
        print("| " + " | ".join(row) + " |")

    print("\n### Short copies through tazel.hpp with the reader in memory (the _mem style) against GStreamer's "
          "inline reader, ns a value\n")
    head = ["workload"]
    for b in builds:
        head += [f"{b}: tazel.hpp", f"{b}: GStreamer inline", f"{b}: C calls LTO (reader apart)",
                 f"{b}: tazel.hpp / GStreamer (at most 1.00)"]
    table_head(head)
    for w in ("raw_16_mem", "string_16_mem"):
        row = [w]
        for b in builds:
            r = ns[b].get(w, {})
            c_loop = ns[b].get(w[:-len("_mem")], {}).get("tazel_lto_O2")
            row += [f"{r[k]:.3f}" if k in r else "-" for k in ("tazel_bulk" + S, "gst_inline" + S)]
            row.append(f"{c_loop:.3f}" if c_loop else "-")
            v = cell(ns[b], counts[b], w, "tazel_bulk" + S, "gst_inline" + S, SHORT_COPY_LIMIT)
            missed += v.count("MISSED")
            row.append(v)
        print("| " + " | ".join(row) + " |")

    print("\n### Encoding a run (tazel.hpp write_leb128_run) against single appends and protobuf, ns a value\n")
    head = ["stream"]
    for b in builds:
        head += [f"{b}: run", f"{b}: single appends", f"{b}: protobuf", f"{b}: speed-up"]
    table_head(head)
    for w in ("append_varint_small", "append_varint_mixed", "append_varint_ten"):
        row = [w]
        for b in builds:
            r = ns[b].get(w, {})
            row += [f"{r[k]:.3f}" if k in r else "-" for k in ("tazel_bulk" + S, "tazel_lto_O2", "protobuf" + S)]
            run, single = r.get("tazel_bulk" + S), r.get("tazel_lto_O2")
            row.append(f"{single / run:.2f}" if run and single else "-")
        print("| " + " | ".join(row) + " |")
    print(f"\n{missed} targets missed")


if __name__ == "__main__":
    main(sys.argv[1:])
