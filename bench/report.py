#!/usr/bin/env python3
"""Turns Google Benchmark's JSON into a table of ns per value (medians)."""
import json
import sys

COLUMNS = ["tazel", "gst_exported", "gst_inline", "protobuf", "protobuf32", "boost", "call_floor", "inline", "memcpy"]
EXPORTED = ["gst_exported", "protobuf", "protobuf32"]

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
    ctx = data["context"]
    print(f"{ctx.get('host_name', '')}: {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"{ctx.get('library_build_type', '')} benchmark library; ns per value, medians")
    head = ["workload"] + COLUMNS + ["tazel/exported", "tazel/call floor", "tazel/floor"]
    rows = []
    for w in order:
        r = ns[w]
        t = r.get("tazel")
        exported = [r[k] for k in EXPORTED if k in r]
        floor = r.get("inline", r.get("memcpy"))
        row = [w] + [f"{r[c]:.2f}" if c in r else "-" for c in COLUMNS]
        row.append(f"{t / min(exported):.2f}" if t and exported else "-")
        row.append(f"{t / r['call_floor']:.2f}" if t and "call_floor" in r else "-")
        row.append(f"{t / floor:.2f}" if t and floor else "-")
        rows.append(row)
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in rows:
        print("| " + " | ".join(row) + " |")

if __name__ == "__main__":
    main(sys.argv[1])
