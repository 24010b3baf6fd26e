#!/usr/bin/env python3
"""Turns Google Benchmark's JSON into a table of ns per value (medians)."""
import json
import sys

COLUMNS = ["tazel", "gst_exported", "gst_inline", "protobuf", "protobuf32", "boost", "call_floor", "inline", "memcpy"]
ORDER = ["read_u8", "read_u32_be", "read_u32_le", "read_u64_be", "read_u64_le", "skip_16",
         "varint_small", "varint_mixed", "varint_ten", "bits_1", "bits_3", "bits_7", "bits_13", "bits_32",
         "bits_64", "raw_16", "raw_4k", "raw_1m", "string_16", "append_u32_be", "append_u32_le",
         "append_varint_small", "append_varint_mixed", "append_varint_ten", "append_raw_4k"]

def main(path):
    with open(path) as f:
        data = json.load(f)
    ns = {}
    order = []
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        workload, impl = b["run_name"].split("/")
        unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        ns.setdefault(workload, {})[impl] = b["real_time"] * unit / b["values"]
        if workload not in order:
            order.append(workload)
    order.sort(key=lambda w: ORDER.index(w) if w in ORDER else len(ORDER))
    ctx = data["context"]
    print(f"{ctx.get('host_name', '')}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"{ctx.get('library_build_type', '')} benchmark library; ns per value, medians")
    # protobuf's stream classes are mostly header-inline, so it gets a ratio
    # of its own beside GStreamer's exported functions.
    head = ["workload"] + COLUMNS + ["tazel/gst_exported", "tazel/protobuf", "tazel/call floor", "tazel/floor"]
    rows = []
    for w in order:
        r = ns[w]
        t = r.get("tazel")
        floor = r.get("inline", r.get("memcpy"))
        row = [w] + [f"{r[c]:.2f}" if c in r else "-" for c in COLUMNS]
        row.append(f"{t / r['gst_exported']:.2f}" if t and "gst_exported" in r else "-")
        row.append(f"{t / r['protobuf']:.2f}" if t and "protobuf" in r else "-")
        row.append(f"{t / r['call_floor']:.2f}" if t and "call_floor" in r else "-")
        row.append(f"{t / floor:.2f}" if t and floor else "-")
        rows.append(row)
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")

if __name__ == "__main__":
    main(sys.argv[1])
