#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release check's own rules, each shown on a small tree that breaks
it once: the check must name the fault, and must pass the tree unbroken."""
import importlib.util
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
loader_spec = importlib.util.spec_from_file_location("release_check", HERE / "check.py")
release_check = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(release_check)

TREE = {
    "include/tazel.h": ('/** The version rules: libtazel.so.0.MINOR while 0.x. */\n#define TAZEL_VERSION_STRING "0.2.1"\n'
                        '#define TAZEL_ABI_VERSION "0.2"\n'),
    "include/tazel.hpp": "// C++ face\n",
    "include/tazel/reader.hpp": "/// @file tazel/reader.hpp\n",
    "CHANGELOG.md": "# Changelog\n\n## [Unreleased]\n\n### Fixed\n- a fix\n\n## [0.2.0] - 2027-01-02\n\n- first\n",
    "README.md": ("SONAME `libtazel.so.0.2`, package `libtazel0.2`.\n\n"
                  "    implementation \"org.tazel:tazel:0.2.1\"\n"
                  "find_package(tazel 0.2 CONFIG REQUIRED)\n"),
    "packaging/debian/changelog": "tazel (0.2.1-1) unstable; urgency=medium\n",
    "packaging/debian/control": "Source: tazel\n\nPackage: libtazel0.2\n\nPackage: libtazel-dev\nDepends: libtazel0.2\n",
    "packaging/debian/libtazel0.2.install": "usr/lib/*/libtazel.so.*\n",
    "tests/checks/abi/linux-x86_64.abi": "<abi-corpus version='2.1' soname='libtazel.so.0.2'>\n",
    "tests/checks/icount/bounds.txt": "# arch build case bound\naarch64  shared  u8  14\n",
    "counts.txt": "aarch64 shared u8 14\n",
}
HEADERS = ["tazel.h", "tazel.hpp", "tazel/reader.hpp"]
FACTS = {"version": "0.2.1", "abi": "0.2", "name": "0.2.1+g1234567", "soname": "libtazel.so.0.2", "headers": HEADERS}


def edit(path, old, new):
    return lambda tree: tree.update({path: tree[path].replace(old, new)})


def edits(*changes):
    return lambda tree: [change(tree) for change in changes]


RELEASED = edit("CHANGELOG.md", "## [Unreleased]\n", "## [Unreleased]\n\n## [0.2.1] - 2027-01-03\n")


def facts(**changes):
    return dict(FACTS, **changes)


# A minor version that breaks only the C++ face: every place moves to 0.3.0
# but the SONAME, the runtime package and the baselines, which stay 0.2.
FACE_BREAK = edits(edit("include/tazel.h", '"0.2.1"', '"0.3.0"'),
                   edit("README.md", "tazel:0.2.1", "tazel:0.3.0"), edit("README.md", "tazel 0.2 CONFIG", "tazel 0.3 CONFIG"),
                   edit("packaging/debian/changelog", "0.2.1-1", "0.3.0-1"))

# (what breaks, how, the facts, what the check must say; None: nothing)
CASES = [
    ("a breaking change of the face alone: a new minor version, the same SONAME", FACE_BREAK,
     facts(version="0.3.0", name="0.3.0+g1234567"), None),
    ("a change listed at a released version",
     edit("include/tazel.h", "0.2.1", "0.2.0"), facts(version="0.2.0", name="0.2.0+g1234567"),
     "which is released: bump the version"),
    ("the release name on an unreleased version", None, facts(name="0.2.1"),
     "does not record 0.2.1 as released"),
    ("a release name of another version", None, facts(name="0.2.0+g1234567"),
     "0.2.0+g1234567 is neither 0.2.1 nor 0.2.1+<commit>"),
    ("a literal version in the prose", edit("README.md", "SONAME", "Since 0.2.0 the SONAME"), facts(),
     "README.md:1: 0.2.0 in the prose"),
    ("a copy-paste line left behind", edit("README.md", "tazel:0.2.1", "tazel:0.2.0"), facts(),
     "README.md:3: :tazel:0.2.0 names 0.2.0, not 0.2.1"),
    ("a request the package refuses", edit("README.md", "tazel 0.2 CONFIG", "tazel 0.3 CONFIG"), facts(),
     "find_package(tazel 0.3 CONFIG...: a 0.2.1 package refuses 0.3"),
    ("a request of the ABI's line after a face break", edits(FACE_BREAK, edit("README.md", "tazel 0.3 CONFIG", "tazel 0.2 CONFIG")),
     facts(version="0.3.0", name="0.3.0+g1234567"), "find_package(tazel 0.2 CONFIG...: a 0.3.0 package refuses 0.2"),
    ("a version in the header's comments", edit("include/tazel.h", "0.MINOR while 0.x", "0.2 for 0.2.x"), facts(),
     "include/tazel.h:1: the comment names 0.2.x"),
    ("a version in a face header's comments", edit("include/tazel/reader.hpp", "reader.hpp", "reader.hpp, since 0.2.1"),
     facts(), "include/tazel/reader.hpp:1: the comment names 0.2.1"),
    ("a listed header not in the tree", None, facts(headers=HEADERS + ["tazel/writer.hpp"]),
     "include/tazel/writer.hpp: is in the list of public headers but not in the tree"),
    ("the header's ABI behind the facts", edit("include/tazel.h", 'ABI_VERSION "0.2"', 'ABI_VERSION "0.1"'), facts(),
     "TAZEL_ABI_VERSION is 0.1, not 0.2"),
    ("a build whose SONAME is not the rule's", None, facts(soname="libtazel.so.0.2.1"),
     "the build's SONAME is libtazel.so.0.2.1, the rule gives libtazel.so.0.2"),
    ("an ABI newer than the tree", None, facts(abi="0.3"), "TAZEL_ABI_VERSION 0.3 is newer than the tree, 0.2.1"),
    ("an ABI named for no release", None, facts(abi="0.1"), "TAZEL_ABI_VERSION 0.1 is the line of no release"),
    ("an ABI that is no version line", None, facts(abi="0.2.1"), "TAZEL_ABI_VERSION 0.2.1 is not a version line"),
    ("releases out of order", edit("CHANGELOG.md", "- first\n", "- first\n\n## [0.2.1] - 2027-01-03\n"),
     facts(), "[0.2.1] follows [0.2.0]: newest first"),
    ("the Debian changelog behind", edit("packaging/debian/changelog", "0.2.1-1", "0.2.0-1"), facts(),
     "upstream 0.2.0, not 0.2.1"),
    ("a renamed runtime package half done", edit("packaging/debian/control", "Depends: libtazel0.2", "Depends: libtazel0.3"),
     facts(), "control:6: libtazel0.3: this tree's runtime package is libtazel0.2"),
    ("the release, each bound at its count", RELEASED, facts(name="0.2.1"), None),
    ("a bound above its count at the release", edits(RELEASED, edit("counts.txt", "u8 14", "u8 13")),
     facts(name="0.2.1"), "bounds.txt:2: aarch64 shared u8: the bound 14 stands above its count 13"),
    ("the release without counts", edits(RELEASED, lambda tree: tree.pop("counts.txt")), facts(name="0.2.1"),
     "no counts to hold the bounds to"),
]


def run(tree, f):
    with tempfile.TemporaryDirectory() as tmp:
        for rel, text in tree.items():
            (Path(tmp) / rel).parent.mkdir(parents=True, exist_ok=True)
            (Path(tmp) / rel).write_text(text)
        return release_check.Release(tmp, f["version"], f["abi"], f["name"], f["headers"], soname=f["soname"],
                                     counts=Path(tmp) / "counts.txt").run()


def main():
    failed = 0
    problems = run(dict(TREE), facts())
    if problems:
        failed += 1
        print("FAIL the unbroken tree: " + "; ".join(problems))
    else:
        print("ok   the unbroken tree passes")
    for what, change, f, want in CASES:
        tree = dict(TREE)
        if change:
            change(tree)
        problems = run(tree, f)
        if want is None and not problems:
            print(f"ok   {what}: passes")
        elif want is not None and any(want in p for p in problems):
            print(f"ok   {what}: {next(p for p in problems if want in p)}")
        else:
            failed += 1
            print(f"FAIL {what}: wanted '{want}', got {problems or 'nothing'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
