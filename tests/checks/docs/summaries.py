#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Every documented entity of the manual has a summary line: a class page
# lists each member by its brief description, so a member documented only
# by @param and @return shows there as a bare name.  Reads Doxygen's XML
# output (the directory given) and names each entity without one.
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def text(node):
    return "".join(node.itertext()).strip() if node is not None else ""


def main(xml_dir):
    missing = []
    seen = 0
    for path in sorted(Path(xml_dir).glob("*.xml")):
        if path.name == "index.xml":
            continue
        for compound in ET.parse(path).getroot().iter("compounddef"):
            kind = compound.get("kind")
            if kind not in ("class", "struct", "namespace", "file", "group"):
                continue
            name = text(compound.find("compoundname"))
            if "detail" in name.split("::"):
                continue
            if compound.get("prot") == "private":
                continue
            if kind in ("class", "struct"):
                seen += 1
                if not text(compound.find("briefdescription")):
                    missing.append(f"{kind} {name}")
            for member in compound.iter("memberdef"):
                if member.get("prot") == "private":
                    continue
                seen += 1
                if text(member.find("briefdescription")):
                    continue
                where = member.find("location")
                place = f" ({where.get('file').rsplit('/', 1)[-1]}:{where.get('line')})" if where is not None else ""
                args = text(member.find("argsstring"))
                missing.append(f"{name}::{text(member.find('name'))}{args}{place}")
    if seen == 0:
        print(f"docs: no entity in {xml_dir}", file=sys.stderr)
        return 1
    if missing:
        for m in sorted(set(missing)):
            print(f"docs: no summary line: {m}", file=sys.stderr)
        return 1
    print(f"docs: {seen} entities, each with a summary line")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
