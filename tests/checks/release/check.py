#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release check: the places that record tazel's version or SONAME by
hand agree with the facts (TAZEL_VERSION, TAZEL_SOVERSION, TAZEL_SONAME,
TAZEL_RELEASE_NAME and TAZEL_HEADER_LIST from the environment, as
cmake/TazelFacts.cmake writes them).  The version and the ABI's name
(TAZEL_SOVERSION, the header's TAZEL_ABI_VERSION) are the header's macros;
the SONAME is derived here from the ABI's name by the rule of the header's
Version group, and must be the one the build derived.

What is compared:
  - include/tazel.h: TAZEL_VERSION_STRING and TAZEL_ABI_VERSION; the
    comments of every public header name no version at all;
  - the SONAME rule: the ABI is named by a version line (0.MINOR while the
    major version is 0, MAJOR from 1.0), that of the tree or of a release in
    CHANGELOG.md, never newer than the tree's: a version that changes only
    the C++ face keeps it;
  - CHANGELOG.md: releases newest first, none newer than the tree, an
    [Unreleased] section, and nothing under it while the tree is at a
    released version (a change after a release bumps the version);
  - the release name: the bare version only for a released version with
    nothing under [Unreleased]; otherwise the version and a suffix;
  - packaging/debian/: the upstream version of the newest changelog entry,
    the runtime package libtazel<SOVERSION> and every libtazel<N> name;
  - tests/checks/abi/*.abi: the soname attribute (Android: libtazel.so);
  - at the release (the build named by the bare version), every bound of
    tests/checks/icount/bounds.txt at its count, as the icount gate last
    measured it (<build>/icount/counts.txt): the gate lets a count drop
    below its bound, and the release takes the lower figure;
  - the documents: each copy-paste line that carries the version (archive,
    AAR, POM and Maven names, the Gradle coordinate, Debian file names)
    names this version; each SONAME, library file and package name is this
    tree's; each find_package(tazel V ...) is a request this package
    accepts; and no other literal version stands in the prose.  The README
    names the SONAME.
"""
import importlib.util
import os
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
_spec = importlib.util.spec_from_file_location("icount_gate", HERE.parent / "icount" / "gate.py")
icount_gate = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(icount_gate)

DOCUMENTS = ["README.md", "CONTRIBUTING.md", "packaging/README.md", "docs/*.md", "examples/README.md"]
BOUNDS = "tests/checks/icount/bounds.txt"

V = r"\d+\.\d+\.\d+"
# Copy-paste names that carry the version, each with the version in group v.
NAMES = re.compile(rf"tazel-(?P<v>{V})(?:\+[\w.]+)?(?=\.tar\.gz|\.aar|\.pom|/)"
                   rf"|:tazel:(?P<m>{V})|/tazel/(?P<p>{V})(?:\+[\w.]+)?/|_(?P<d>{V})-\d+_")
SONAME = re.compile(r"(?<![\w.])libtazeld?\.so\.(?P<n>\d+(?:\.\d+)*)(?!\w|\.\d)")
PACKAGE = re.compile(r"(?<![\w.])libtazel(?P<n>\d+(?:\.\d+)*)(?!\.?\d|[A-Za-z])")
REQUEST = re.compile(r"find_package\(tazel\s+(?P<v>\d+(?:\.\d+){0,2})\s+(?:CONFIG|REQUIRED)")
LITERAL = re.compile(r"(?<![\w.+-])\d+\.\d+\.(?:\d+|x)(?![\w.]*\d)")


def parse(text):
    parts = [int(p) for p in text.split(".")]
    return tuple(parts + [0] * (3 - len(parts)))


def show(v):
    return ".".join(map(str, v))


def line_of(v):
    """The version line: what a minor version is while 0.x, a major one from 1.0."""
    return v[:2] if v[0] == 0 else v[:1]


class Release:
    def __init__(self, src, version, soversion, name, headers, soname=None, counts=None):
        self.src = Path(src)
        self.counts = Path(counts) if counts else None
        self.version = parse(version)
        self.soversion = soversion
        # The rule: the SONAME carries the ABI's name.
        self.soname = f"libtazel.so.{soversion}"
        self.build_soname = soname
        self.name = name
        self.header_files = ["include/" + h for h in headers]
        self.problems = []
        self.places = []
        self.released = []
        self.unreleased_entries = False

    def fail(self, where, text):
        self.problems.append(f"{where}: {text}")

    def read(self, rel):
        path = self.src / rel
        return path.read_text(encoding="utf-8") if path.exists() else None

    def headers(self):
        text = self.read("include/tazel.h")
        m = re.search(r'^#define TAZEL_VERSION_STRING "([^"]*)"', text, re.M)
        if not m or not re.fullmatch(V, m[1]) or parse(m[1]) != self.version:
            self.fail("include/tazel.h", f"TAZEL_VERSION_STRING is {m[1] if m else 'missing'}, not {show(self.version)}")
        m = re.search(r'^#define TAZEL_ABI_VERSION "([^"]*)"', text, re.M)
        if not m or m[1] != self.soversion:
            self.fail("include/tazel.h", f"TAZEL_ABI_VERSION is {m[1] if m else 'missing'}, not {self.soversion}")
        if "include/tazel.h" not in self.header_files:
            self.fail("TAZEL_HEADER_LIST", "names no tazel.h: not the list of the public headers")
        for rel in self.header_files:
            text = self.read(rel)
            if text is None:
                self.fail(rel, "is in the list of public headers but not in the tree")
                continue
            for lineno, line in enumerate(text.splitlines(), 1):
                if not re.match(r"\s*(/\*\*|\*|//)", line):
                    continue
                for token in LITERAL.findall(line) + [m[0] for m in SONAME.finditer(line) if "." in m["n"]]:
                    self.fail(f"{rel}:{lineno}", f"the comment names {token}: the header states its rules "
                              "without versions (the macros are the version)")
        self.places.append(f"include/tazel.h: TAZEL_VERSION_STRING, TAZEL_ABI_VERSION; the comments of "
                           f"{len(self.header_files)} public headers name no version")

    def soname_rule(self):
        """The ABI's name by the Version group's rule, and the SONAME from it."""
        if not re.fullmatch(r"0\.\d+|[1-9]\d*", self.soversion):
            self.fail("include/tazel.h", f"TAZEL_ABI_VERSION {self.soversion} is not a version line (0.MINOR or MAJOR)")
            return
        abi = parse(self.soversion)[:self.soversion.count(".") + 1]
        tree = line_of(self.version)
        lines = {line_of(v) for v in self.released} | {tree}
        if abi > tree:
            self.fail("include/tazel.h", f"TAZEL_ABI_VERSION {self.soversion} is newer than the tree, {show(self.version)}")
        elif abi not in lines:
            self.fail("include/tazel.h", f"TAZEL_ABI_VERSION {self.soversion} is the line of no release in CHANGELOG.md "
                      f"nor of the tree's {show(self.version)}: the ABI is named by the release that brought it")
        if self.build_soname is not None and self.build_soname != self.soname:
            self.fail("TAZEL_SONAME", f"the build's SONAME is {self.build_soname}, the rule gives {self.soname} "
                      "(cmake/TazelFacts.cmake)")
        by = "this version" if abi == tree else f"{show(abi)}.x"
        self.places.append(f"SONAME {self.soname}: ABI {self.soversion}, brought by {by}")

    def changelog(self):
        text = self.read("CHANGELOG.md")
        heads = list(re.finditer(r"^## \[(?P<name>[^\]]+)\](?P<rest>.*)$", text, re.M))
        unreleased = None
        for i, h in enumerate(heads):
            body = text[h.end():heads[i + 1].start() if i + 1 < len(heads) else len(text)]
            where = f"CHANGELOG.md:{text.count(chr(10), 0, h.start()) + 1}"
            if h["name"] == "Unreleased":
                unreleased = where
                self.unreleased_entries = bool(re.search(r"^- ", body, re.M))
                continue
            if not re.fullmatch(V, h["name"]) or not re.fullmatch(r" - \d{4}-\d{2}-\d{2}", h["rest"]):
                self.fail(where, f"'{h[0]}' is not '## [MAJOR.MINOR.PATCH] - YYYY-MM-DD'")
                continue
            v = parse(h["name"])
            if self.released and v >= self.released[-1]:
                self.fail(where, f"[{h['name']}] follows [{show(self.released[-1])}]: newest first")
            if v > self.version:
                self.fail(where, f"[{h['name']}] is newer than the tree, {show(self.version)}")
            self.released.append(v)
        if unreleased is None:
            self.fail("CHANGELOG.md", "no [Unreleased] section")
        elif self.unreleased_entries and self.version in self.released:
            self.fail(unreleased, f"[Unreleased] lists changes, but the tree still says {show(self.version)}, which "
                      "is released: bump the version (the patch version for fixes and tazel.hpp additions)")
        state = "released" if self.version in self.released else "not released yet"
        self.places.append(f"CHANGELOG.md: {len(self.released)} releases, {show(self.version)} {state}")

    def release_name(self):
        if self.name is None:
            return
        bare = show(self.version)
        if self.name == bare:
            if self.version not in self.released or self.unreleased_entries:
                self.fail("release name", f"the build is named {bare}, the release, but CHANGELOG.md does not "
                          f"record {bare} as released with nothing under [Unreleased]")
        elif not re.fullmatch(re.escape(bare) + r"\+[0-9A-Za-z.]+", self.name):
            self.fail("release name", f"{self.name} is neither {bare} nor {bare}+<commit>")
        self.places.append(f"release name: {self.name}")

    def debian(self):
        root = self.src / "packaging/debian"
        if not root.is_dir():
            self.places.append("packaging/debian: not present")
            return
        package = f"libtazel{self.soversion}"
        log = self.read("packaging/debian/changelog") or ""
        m = re.match(r"\S+ \(([^)]+)\)", log)
        full = m[1] if m else "?"
        upstream = re.sub(r"^\d+:", "", full).rsplit("-", 1)[0]
        if not re.fullmatch(V, upstream) or parse(upstream) != self.version:
            self.fail("packaging/debian/changelog",
                      f"the newest entry is {full}: upstream {upstream}, not {show(self.version)} (dch -v {show(self.version)}-1)")
        control = self.read("packaging/debian/control") or ""
        runtime = [n for n in re.findall(r"^Package:\s*(\S+)", control, re.M) if PACKAGE.fullmatch(n)]
        if runtime != [package]:
            self.fail("packaging/debian/control", f"runtime package {', '.join(runtime) or 'none'}, not {package}")
        n = 0
        for path in sorted(p for p in root.rglob("*") if p.is_file() and p.name != "changelog"):
            rel = str(path.relative_to(self.src))
            m = PACKAGE.match(path.name)
            if m and f"libtazel{m['n']}" != package:
                self.fail(rel, f"named for libtazel{m['n']}, not {package}")
            text = path.read_text(encoding="utf-8", errors="replace")
            n += self.tokens(rel, text, literals=False)
        self.places.append(f"packaging/debian: upstream {upstream}, package {package}, {n} names")

    def abi(self):
        for path in sorted((self.src / "tests/checks/abi").glob("*.abi")):
            rel = str(path.relative_to(self.src))
            m = re.search(r"<abi-corpus [^>]*soname='([^']*)'", path.read_text(encoding="utf-8"))
            want = "libtazel.so" if path.name.startswith("android") else self.soname
            if not m or m[1] != want:
                self.fail(rel, f"soname='{m[1] if m else ''}', not '{want}'")
            else:
                self.places.append(f"{rel}: soname {m[1]}")

    def icount(self):
        if self.name != show(self.version):
            self.places.append(f"{BOUNDS}: held to their counts at the release only")
            return
        if not self.counts or not self.counts.exists():
            self.fail(BOUNDS, "no counts to hold the bounds to: the icount gate writes them "
                      "(ctest --preset checks -L '^(icount|release)$')")
            return
        counts = {}
        for line in self.counts.read_text().splitlines():
            arch, build, key, count = line.split()
            counts[arch, build, key] = float(count)
        rows = icount_gate.read_table(self.src / BOUNDS)
        above = 0
        for row in rows:
            c = counts.get((row["arch"], row["build"], row["key"]))
            if c is not None and c < row["bound"]:
                above += 1
                self.fail(f"{BOUNDS}:{row['line']}", f"{row['arch']} {row['build']} {row['key']}: the bound "
                          f"{row['bound']:g} stands above its count {c:g} (tests/checks/icount/gate.py --lower)")
        self.places.append(f"{BOUNDS}: {len(rows)} bounds, {above} above their counts ({self.counts})")

    def tokens(self, rel, text, literals):
        """Check every version-bearing name in text; with literals, also
        refuse a version that no such name accounts for."""
        line = lambda pos: f"{rel}:{text.count(chr(10), 0, pos) + 1}"
        seen = set()
        count = 0
        for m in NAMES.finditer(text):
            v = next(g for g in (m["v"], m["m"], m["p"], m["d"]) if g)
            seen.add(m.start(next(k for k in "vmpd" if m[k])))
            count += 1
            if parse(v) != self.version:
                self.fail(line(m.start()), f"{m[0]} names {v}, not {show(self.version)}")
        for m in SONAME.finditer(text):
            count += 1
            digits = m["n"]
            if digits.count(".") == 2:
                seen.add(m.start("n"))
                if parse(digits) != self.version:
                    self.fail(line(m.start()), f"{m[0]} is the file of {digits}, not {show(self.version)}")
            elif "libtazel.so." + digits != self.soname:
                self.fail(line(m.start()), f"{m[0]}: this tree's SONAME is {self.soname}")
        for m in PACKAGE.finditer(text):
            count += 1
            if m["n"] != self.soversion:
                self.fail(line(m.start()), f"libtazel{m['n']}: this tree's runtime package is libtazel{self.soversion}")
        for m in REQUEST.finditer(text):
            count += 1
            req = parse(m["v"])
            if req > self.version or line_of(req) != line_of(self.version):
                self.fail(line(m.start()), f"{m[0]}...: a {show(self.version)} package refuses {m['v']}")
        if literals:
            for m in LITERAL.finditer(text):
                if m.start() not in seen:
                    self.fail(line(m.start()), f"{m[0]} in the prose: say \"the version\" or point to "
                              "CHANGELOG.md (only copy-paste lines carry it)")
        return count

    def documents(self):
        for pattern in DOCUMENTS:
            for path in sorted(self.src.glob(pattern)):
                rel = str(path.relative_to(self.src))
                text = path.read_text(encoding="utf-8")
                n = self.tokens(rel, text, literals=True)
                if rel == "README.md" and not re.search(rf"(?<![\w.]){re.escape(self.soname)}(?![\w.]*\d)", text):
                    self.fail(rel, f"states no SONAME {self.soname}")
                self.places.append(f"{rel}: {n} name{'' if n == 1 else 's'}")

    def run(self):
        self.headers()
        self.changelog()
        self.soname_rule()
        self.release_name()
        self.debian()
        self.abi()
        self.icount()
        self.documents()
        return self.problems


def main():
    try:
        env = {k: os.environ[k] for k in ("TAZEL_VERSION", "TAZEL_SONAME", "TAZEL_SOVERSION", "TAZEL_SOURCE_DIR",
                                          "TAZEL_HEADER_LIST")}
    except KeyError as e:
        sys.exit(f"release: {e.args[0]} is not set (set -a; . <build>/tazel-facts.env; set +a)")
    if not re.fullmatch(V, env["TAZEL_VERSION"]):
        sys.exit(f"release: TAZEL_VERSION '{env['TAZEL_VERSION']}' is not MAJOR.MINOR.PATCH")
    headers = Path(env["TAZEL_HEADER_LIST"]).read_text(encoding="utf-8").split()
    build = os.environ.get("TAZEL_BINARY_DIR")
    check = Release(Path(env["TAZEL_SOURCE_DIR"]).resolve(), env["TAZEL_VERSION"], env["TAZEL_SOVERSION"],
                    os.environ.get("TAZEL_RELEASE_NAME"), headers, soname=env["TAZEL_SONAME"],
                    counts=Path(build, "icount", "counts.txt") if build else None)
    problems = check.run()
    print(f"release: tazel {env['TAZEL_VERSION']}, ABI {env['TAZEL_SOVERSION']}, SONAME {check.soname}")
    for place in check.places:
        print(f"   {place}")
    for problem in problems:
        print(f"release: {problem}", file=sys.stderr)
    if problems:
        print(f"release: {len(problems)} place{'' if len(problems) == 1 else 's'} disagree"
              f"{'s' if len(problems) == 1 else ''} with the facts", file=sys.stderr)
        return 1
    print("release: every place agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
