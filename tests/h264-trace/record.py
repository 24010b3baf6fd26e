#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Records the streams of this folder and rows.txt, their syntax elements.

Each stream is encoded by ffmpeg's libx264 from its test source, then read
back through ffmpeg's trace_headers bitstream filter, whose lines (bit
position, name, bit string, value) become the rows.  Run it again only to
re-record: the rows are what the suite checks tazel against, so they come
from the trace alone, never from tazel.

  tests/h264-trace/record.py      rewrites *.264 and rows.txt here
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "4", "-pix_fmt", "yuv420p",
          "-c:v", "libx264", "-threads", "1"]
# name: the encoder's settings, each stream a different set of header fields.
STREAMS = {
    "high": ["-profile:v", "high", "-bf", "2", "-x264-params", "cqm=jvt"],
    "baseline": ["-profile:v", "baseline", "-coder", "0"],
    "hrd": ["-profile:v", "main", "-b:v", "200k", "-maxrate", "200k", "-bufsize", "400k", "-x264-params",
            "nal-hrd=cbr:colorprim=bt709:transfer=bt709:colormatrix=bt709:fullrange=on"],
    "mbaff": ["-profile:v", "high", "-flags", "+ildct", "-x264-params", "interlaced=1:tff=1"],
}
# The user data of x264's version message is some 600 bytes of text: this
# many of its first and last bytes are kept, one row "skip" for the rest.
KEEP_USER_DATA = 4
PREFIX = re.compile(r"^.*\[trace_headers @ 0x[0-9a-f]+\] ")
ROW = re.compile(r"^(\d+)\s+(\S+)\s+([01]+) = (-?\d+)$")
# Where ue(v) and se(v) codes give the same value (codes 1 and 010).
SIGNED = re.compile(r"(_minus26|qp_index_offset|_offset_div2|_delta)$|^delta_|^offset_for_|_(weight|offset)_l[01]\[|delta_scale")


def kind(bits, value, name):
    """The descriptor: u(n), or ue/se when the bits are an Exp-Golomb code."""
    z = len(bits) - len(bits.lstrip("0"))
    if len(bits) == 2 * z + 1:
        code = int(bits, 2) - 1
        signed = (code + 1) // 2 if code % 2 else -(code // 2)
        if value == code and (value != signed or not SIGNED.search(name)):
            return "ue"
        if value == signed:
            return "se"
    if value == int(bits, 2):  # differs from the code's value whenever both read the same bits
        return "u"
    sys.exit("record.py: %s: no descriptor reads %s as %d" % (name, bits, value))


def units(trace):
    """The rows of each unit of the packets (the extradata's copies before them left out)."""
    out, in_packets = [], False
    for line in trace.splitlines():
        line = PREFIX.sub("", line)
        if line.startswith("Packet:"):
            in_packets = True
            continue
        m = ROW.match(line)
        if not in_packets or not m:
            continue
        bit, name, bits, value = int(m[1]), m[2], m[3], int(m[4])
        if bit == 0:
            out.append([])
        out[-1].append((bit, len(bits), kind(bits, value, name), value, name))
    return out


def trimmed(rows):
    """The rows, the middle of the user data left out: one row "skip" stands for it."""
    user = [i for i, r in enumerate(rows) if r[4].startswith("user_data_payload_byte[")]
    left_out = user[KEEP_USER_DATA:-KEEP_USER_DATA]
    if not left_out:
        return rows
    first, last = rows[left_out[0]], rows[left_out[-1]]
    gap = (first[0], last[0] + last[1] - first[0], "skip", len(left_out), "%s..%s" % (first[4], last[4]))
    return rows[:left_out[0]] + [gap] + rows[left_out[-1] + 1:]


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def main():
    version = " ".join(run(["ffmpeg", "-version"]).stdout.split()[:3])
    lines = ["# Recorded by tests/h264-trace/record.py from " + version + ":",
             "# '= STREAM UNITS' starts a stream's rows, one per element: 'UNIT BIT BITS DESCRIPTOR VALUE NAME'.",
             "# A row 'skip' stands for VALUE elements left out, BITS bits in all."]
    for name, settings in STREAMS.items():
        path = os.path.join(HERE, name + ".264")
        run(["ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"] + SOURCE + settings
            + ["-f", "h264", path])
        trace = run(["ffmpeg", "-nostdin", "-nostats", "-hide_banner", "-i", path, "-c", "copy",
                     "-bsf:v", "trace_headers", "-f", "null", "-"]).stderr
        found = units(trace)
        lines.append("= %s.264 %d" % (name, len(found)))
        for n, rows in enumerate(found):
            lines += ["%d %d %d %s %d %s" % ((n,) + row) for row in trimmed(rows)]
    with open(os.path.join(HERE, "rows.txt"), "w", encoding="ascii") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
