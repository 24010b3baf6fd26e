#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release check: every place that states tazel's version or SONAME
agrees with the facts (TAZEL_VERSION, TAZEL_SONAME, TAZEL_SOVERSION from the
environment, as cmake/TazelFacts.cmake writes them), and the changelog
records no release with a SONAME other than the one its version gives.

The SONAME rule has a history.  From 0.2.0 on, while the major version is 0,
each minor version is an ABI of its own, libtazel.so.0.MINOR; from 1.0 it is
libtazel.so.MAJOR.  0.1.0 was released under the rule before that one,
libtazel.so.MAJOR for every version (libtazel.so.0), and the changelog says
so.  So the rule applies from the version that introduced it (RULE_SINCE),
and a version before it is held to the earlier rule: each statement is
checked against the rule of the version it speaks of.

What is read, and how:
  - a SONAME written next to a version: "libtazel.so.0.2 for 0.2.x",
    "0.2.0 installs libtazel.so.0.2" (present tense: it describes this tree,
    so the version must be this tree's line) or "0.1.0 was libtazel.so.0"
    (past tense: history, a released version); either way the SONAME must
    be the one that version gives;
  - any other libtazel.so.N[.N] names the SONAME of the version in question
    (this tree's, or in the changelog that of the section), and
    libtazel.so.N.N.N its file name, the version itself;
  - archive and package names (tazel-0.2.0.tar.gz, tazel-0.2.0.aar,
    group:tazel:0.2.0, the Maven path .../tazel/0.2.0/) name the version in
    question;
  - find_package(tazel V CONFIG|REQUIRED ...), a request as a user writes
    it, must be one this tree's package accepts;
  - the header: TAZEL_VERSION_STRING and every N.N.x or N.N.N its comments
    name, which all speak of this tree;
  - the changelog: released sections newest first, none newer than the
    tree; a tree at a released version has nothing under [Unreleased] (a
    change after a release bumps the version first, so two different trees
    never carry one version), and one that is not lists the version it is;
  - tests/abi/*.abi: the soname attribute (Android: libtazel.so);
  - packaging/debian/, when present: the upstream version of the newest
    changelog entry, the runtime package libtazel<SOVERSION> in control and
    every libtazel<N> name and SONAME in the other files;
  - Android packaging, when present (prefab.json, *.pom, AndroidManifest.xml
    and their templates): any version written out literally.
"""
import os
import re
import sys
from pathlib import Path

RULE_SINCE = (0, 2, 0)  # the version that made the SONAME follow the minor version while 0.x

VERSION = r"\d+\.\d+\.\d+"
LINE = r"\d+\.\d+\.(?:x|\d+)"
SONAME = r"libtazeld?\.so\.\d+(?:\.\d+)*"
S = r"\s+"
PRESENT_PAIRS = [
    re.compile(rf"(?P<s>{SONAME}){S}for{S}(?:(?:every|each|all){S})?(?P<v>{LINE})"),
    re.compile(rf"(?P<v>{LINE}){S}(?:is|installs|gives|has|keeps|carries){S}(?P<s>{SONAME})"),
]
PAST_PAIRS = [
    re.compile(rf"(?P<v>{LINE}){S}(?:was|were|had){S}(?:released{S}(?:as|with){S}(?:SONAME{S})?)?(?P<s>{SONAME})"),
]
SONAME_TOKEN = re.compile(rf"(?<![\w.]){SONAME}(?!\w|\.\w)")
NAME_TOKEN = re.compile(rf"tazel-(?P<v>{VERSION})(?:\.tar\.gz|\.aar|\.pom|/)|:tazel:(?P<m>{VERSION})"
                        rf"|/tazel/(?P<p>{VERSION})/")
REQUEST = re.compile(r"find_package\(tazel\s+(?P<v>\d+(?:\.\d+){0,2})\s+(?:CONFIG|REQUIRED)")


def parse(text):
    parts = [0 if p == "x" else int(p) for p in text.split(".")]
    return tuple(parts + [0] * (3 - len(parts)))


def show(v):
    return ".".join(map(str, v))


def soname_of(v):
    """The SONAME the project's rule gives version v (a tuple)."""
    if v < RULE_SINCE:
        return f"libtazel.so.{v[0]}"
    return f"libtazel.so.0.{v[1]}" if v[0] == 0 else f"libtazel.so.{v[0]}"


def abi_line(v):
    return v[:2] if v[0] == 0 else v[:1]


class Release:
    def __init__(self, src, version, soname, soversion):
        self.src = src
        self.version = parse(version)
        self.soname = soname
        self.soversion = soversion
        self.problems = []
        self.places = []
        self.released = []

    def fail(self, where, text):
        self.problems.append(f"{where}: {text}")

    def rel(self, path):
        return str(path.relative_to(self.src))

    # ---- the facts themselves
    def facts(self):
        if soname_of(self.version) != self.soname:
            self.fail("facts", f"TAZEL_SONAME is {self.soname}, but the rule gives "
                      f"{soname_of(self.version)} for {show(self.version)}")
        if self.soname != f"libtazel.so.{self.soversion}":
            self.fail("facts", f"TAZEL_SOVERSION {self.soversion} is not the end of TAZEL_SONAME {self.soname}")

    # ---- statements in a text, about the version `context`
    def statements(self, where, text, context, history, first_line=1):
        """history: the text is a changelog section (any version may be
        named); otherwise it describes this tree."""
        text = text.replace("`", "")
        lineno = lambda pos: text.count("\n", 0, pos) + first_line
        paired = set()
        count = 0
        for tense, patterns in (("present", PRESENT_PAIRS), ("past", PAST_PAIRS)):
            for pattern in patterns:
                for m in pattern.finditer(text):
                    v, s = parse(m["v"]), m["s"].replace("libtazeld", "libtazel")
                    paired.add(m.start("s"))
                    count += 1
                    at = f"{where}:{lineno(m.start())}"
                    if s != soname_of(v):
                        self.fail(at, f"'{' '.join(m[0].split())}': {m['v']} gives {soname_of(v)}, not {s}")
                    elif history:
                        continue
                    elif tense == "present" and abi_line(v) != abi_line(self.version):
                        self.fail(at, f"'{' '.join(m[0].split())}' describes the tree, which is "
                                  f"{show(self.version)} ({self.soname})")
                    elif tense == "past" and v not in self.released:
                        self.fail(at, f"'{' '.join(m[0].split())}': {m['v']} is no release in CHANGELOG.md")
        for m in SONAME_TOKEN.finditer(text):
            if m.start() in paired:
                continue
            count += 1
            name = m[0].replace("libtazeld", "libtazel")
            digits = name[len("libtazel.so."):].split(".")
            at = f"{where}:{lineno(m.start())}"
            if len(digits) == 3:
                if parse(name[len("libtazel.so."):]) != context:
                    self.fail(at, f"{m[0]} is the file of {show(parse(name[len('libtazel.so.'):]))}, "
                              f"not {show(context)}")
            elif name != soname_of(context):
                self.fail(at, f"{m[0]}: {show(context)} has the SONAME {soname_of(context)}")
        for m in NAME_TOKEN.finditer(text):
            count += 1
            v = parse(m["v"] or m["m"] or m["p"])
            if v != context:
                self.fail(f"{where}:{lineno(m.start())}", f"{m[0]} names {show(v)}, not {show(context)}")
        return count

    def requests(self, where, text):
        count = 0
        for m in REQUEST.finditer(text):
            count += 1
            req = parse(m["v"])
            ok = req <= self.version and abi_line(req) == abi_line(self.version)
            if not ok:
                self.fail(f"{where}:{text.count(chr(10), 0, m.start()) + 1}",
                          f"{m[0]}...: a {show(self.version)} package refuses {m['v']}")
        return count

    def text_file(self, path, must_name_soname=False):
        if not path.exists():
            return
        text = path.read_text(encoding="utf-8")
        n = self.statements(self.rel(path), text, self.version, history=False) + self.requests(self.rel(path), text)
        if must_name_soname and not re.search(rf"(?<![\w.]){re.escape(self.soname)}(?![\w.]*\d)", text):
            self.fail(self.rel(path), f"states no SONAME {self.soname}")
        self.places.append(f"{self.rel(path)}: {n} statement{'' if n == 1 else 's'}")

    # ---- include/tazel.h
    def header(self):
        path = self.src / "include/tazel.h"
        text = path.read_text(encoding="utf-8")
        m = re.search(r'^#define TAZEL_VERSION_STRING "([^"]*)"', text, re.M)
        if not m or parse(m[1]) != self.version:
            self.fail(self.rel(path), f"TAZEL_VERSION_STRING is {m[1] if m else 'missing'}, not {show(self.version)}")
        n = 0
        for lineno, line in enumerate(text.splitlines(), 1):
            if not re.match(r"\s*(/\*\*|\*)", line):
                continue
            for v in re.findall(rf"(?<![\w.-]){LINE}(?!\w|\.\w)", line):
                n += 1
                same = abi_line(parse(v)) == abi_line(self.version) if v.endswith("x") else parse(v) == self.version
                if not same:
                    self.fail(f"{self.rel(path)}:{lineno}", f"the comment names {v}; the header is {show(self.version)}")
        self.text_file(path, must_name_soname=True)
        self.places[-1] += f", TAZEL_VERSION_STRING, {n} versions in the comments"

    # ---- CHANGELOG.md
    def changelog(self):
        path = self.src / "CHANGELOG.md"
        text = path.read_text(encoding="utf-8")
        heads = list(re.finditer(r"^## \[(?P<name>[^\]]+)\](?P<rest>.*)$", text, re.M))
        sections = []
        for i, h in enumerate(heads):
            body = text[h.end():heads[i + 1].start() if i + 1 < len(heads) else len(text)]
            sections.append((h, body, text.count("\n", 0, h.start()) + 1))
        unreleased = None
        for h, body, lineno in sections:
            where = f"{self.rel(path)}:{lineno}"
            if h["name"] == "Unreleased":
                unreleased = (body, lineno)
                continue
            if not re.fullmatch(VERSION, h["name"]) or not re.fullmatch(r" - \d{4}-\d{2}-\d{2}", h["rest"]):
                self.fail(where, f"'{h[0]}' is not '## [MAJOR.MINOR.PATCH] - YYYY-MM-DD'")
                continue
            v = parse(h["name"])
            if self.released and v >= self.released[-1]:
                self.fail(where, f"[{h['name']}] follows [{show(self.released[-1])}]: newest first")
            if v > self.version:
                self.fail(where, f"[{h['name']}] is newer than the tree, {show(self.version)}")
            self.released.append(v)
        described = []
        for h, body, lineno in sections:
            context = self.version if h["name"] == "Unreleased" else parse(h["name"])
            if h["name"] != "Unreleased" and not re.fullmatch(VERSION, h["name"]):
                continue
            self.statements(self.rel(path), body, context, history=True, first_line=lineno)
            rule = "" if context >= RULE_SINCE else f", the rule before {show(RULE_SINCE)}"
            described.append(f"[{h['name']}] {soname_of(context)}{rule}")
        entries = unreleased is not None and re.search(r"^- ", unreleased[0], re.M)
        if self.version in self.released:
            if entries:
                self.fail(f"{self.rel(path)}:{unreleased[1]}",
                          f"[Unreleased] lists changes, but the tree still says {show(self.version)}, which is "
                          "released: bump the version (the patch version for a fix)")
        elif unreleased is None:
            self.fail(self.rel(path), f"no [Unreleased] section for {show(self.version)}, which is not released")
        elif not re.search(rf"(?<![\w.]){re.escape(show(self.version))}(?![\w.]*\d)", unreleased[0]):
            self.fail(f"{self.rel(path)}:{unreleased[1]}",
                      f"[Unreleased] does not name {show(self.version)}, the version the tree is at")
        self.places.append(f"{self.rel(path)}: " + "; ".join(described))

    # ---- tests/abi
    def abi(self):
        for path in sorted((self.src / "tests/abi").glob("*.abi")):
            m = re.search(r"<abi-corpus [^>]*soname='([^']*)'", path.read_text(encoding="utf-8"))
            want = "libtazel.so" if path.name.startswith("android") else self.soname
            if not m:
                self.fail(self.rel(path), "no soname attribute")
            elif m[1] != want:
                self.fail(self.rel(path), f"soname='{m[1]}', not '{want}'")
            else:
                self.places.append(f"{self.rel(path)}: soname {m[1]}")

    # ---- packaging/debian
    def debian(self):
        root = self.src / "packaging/debian"
        if not root.is_dir():
            self.places.append("packaging/debian: not present")
            return
        package = f"libtazel{self.soversion}"
        token = re.compile(r"(?<![\w.])libtazel(\d+(?:\.\d+)*)(?![\w])")
        changelog = root / "changelog"
        if changelog.exists():
            m = re.match(r"\S+ \(([^)]+)\)", changelog.read_text(encoding="utf-8"))
            full = m[1] if m else "?"
            upstream = re.sub(r"^\d+:", "", full).rsplit("-", 1)[0]
            if not re.fullmatch(VERSION, upstream) or parse(upstream) != self.version:
                self.fail(self.rel(changelog), f"the newest entry is {full}: upstream {upstream}, not {show(self.version)}")
        control = root / "control"
        if control.exists():
            names = re.findall(r"^Package:\s*(\S+)", control.read_text(encoding="utf-8"), re.M)
            runtime = [n for n in names if token.fullmatch(n)]
            if runtime != [package]:
                self.fail(self.rel(control), f"runtime package {', '.join(runtime) or 'none'}, not {package}")
        n = 0
        for path in sorted(p for p in root.rglob("*") if p.is_file() and p != changelog):
            m = token.match(path.name)
            if m and f"libtazel{m[1]}" != package:
                self.fail(self.rel(path), f"named for libtazel{m[1]}, not {package}")
            try:
                text = path.read_text(encoding="utf-8")
            except UnicodeDecodeError:
                continue
            for m in token.finditer(text):
                n += 1
                if f"libtazel{m[1]}" != package:
                    self.fail(f"{self.rel(path)}:{text.count(chr(10), 0, m.start()) + 1}",
                              f"libtazel{m[1]}, not {package}")
            n += self.statements(self.rel(path), text, self.version, history=False)
        self.places.append(f"packaging/debian: the upstream version, the package {package}, "
                           f"{n} statement{'' if n == 1 else 's'}")

    # ---- Android packaging files, when a version is written out in them
    def android(self):
        fields = [re.compile(r'"version"\s*:\s*"([^"]*)"'), re.compile(r"<version>([^<]*)</version>"),
                  re.compile(r'android:versionName="([^"]*)"')]
        found = 0
        for dirpath, dirnames, filenames in os.walk(self.src):
            dirnames[:] = [d for d in dirnames if not d.startswith((".", "build"))]
            for name in filenames:
                if not re.fullmatch(r"(prefab\.json|.*\.pom|AndroidManifest\.xml)(\.in)?", name):
                    continue
                path = Path(dirpath) / name
                text = path.read_text(encoding="utf-8")
                for field in fields:
                    for m in field.finditer(text):
                        if "@" in m[1] or "$" in m[1]:
                            continue  # filled in from the facts
                        found += 1
                        if m[1] != show(self.version):
                            self.fail(self.rel(path), f"version {m[1]}, not {show(self.version)}")
        self.places.append(f"Android packaging: {found} literal versions")

    def run(self):
        self.facts()
        self.changelog()  # first: the released versions
        self.header()
        self.text_file(self.src / "README.md", must_name_soname=True)
        self.text_file(self.src / "CONTRIBUTING.md")
        for path in sorted((self.src / "cmake").glob("*.in")):
            self.text_file(path)
        self.text_file(self.src / "tests/consumer/CMakeLists.txt")
        self.abi()
        self.debian()
        self.android()
        return self.problems


def main():
    try:
        env = {k: os.environ[k] for k in ("TAZEL_VERSION", "TAZEL_SONAME", "TAZEL_SOVERSION", "TAZEL_SOURCE_DIR")}
    except KeyError as e:
        sys.exit(f"release: {e.args[0]} is not set (set -a; . <build>/tazel-facts.env; set +a)")
    if not re.fullmatch(VERSION, env["TAZEL_VERSION"]):
        sys.exit(f"release: TAZEL_VERSION '{env['TAZEL_VERSION']}' is not MAJOR.MINOR.PATCH")
    check = Release(Path(env["TAZEL_SOURCE_DIR"]).resolve(), env["TAZEL_VERSION"], env["TAZEL_SONAME"],
                    env["TAZEL_SOVERSION"])
    problems = check.run()
    print(f"release: tazel {env['TAZEL_VERSION']}, SONAME {env['TAZEL_SONAME']} "
          f"(rule from {show(RULE_SINCE)}; earlier releases: libtazel.so.MAJOR)")
    for place in check.places:
        print(f"   {place}")
    for problem in problems:
        print(f"release: {problem}", file=sys.stderr)
    if problems:
        print(f"release: {len(problems)} statement{'' if len(problems) == 1 else 's'} disagree"
              f"{'s' if len(problems) == 1 else ''} with the facts", file=sys.stderr)
        return 1
    print("release: every place agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
