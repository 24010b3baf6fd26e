#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The release check's own rules, each shown on a small tree that breaks
it once: the check must name the fault, and must pass the tree unbroken."""
import importlib.util
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
loader_spec = importlib.util.spec_from_file_location("release_check", HERE / "release-check.py")
release_check = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(release_check)

TREE = {
    "include/tazel.h": '/** The version rules: libtazel.so.0.MINOR while 0.x. */\n#define TAZEL_VERSION_STRING "0.2.1"\n',
    "include/tazel.hpp": "// C++ face\n",
    "CHANGELOG.md": "# Changelog\n\n## [Unreleased]\n\n### Fixed\n- a fix\n\n## [0.2.0] - 2027-01-02\n\n- first\n",
    "README.md": ("SONAME `libtazel.so.0.2`, package `libtazel0.2`.\n\n"
                  "    implementation \"org.tazel:tazel:0.2.1\"\n"
                  "find_package(tazel 0.2 CONFIG REQUIRED)\n"),
    "packaging/debian/changelog": "tazel (0.2.1-1) unstable; urgency=medium\n",
    "packaging/debian/control": "Source: tazel\n\nPackage: libtazel0.2\n\nPackage: libtazel-dev\nDepends: libtazel0.2\n",
    "packaging/debian/libtazel0.2.install": "usr/lib/*/libtazel.so.*\n",
    "tests/abi/linux-x86_64.abi": "<abi-corpus version='2.1' soname='libtazel.so.0.2'>\n",
}
FACTS = ("0.2.1", "libtazel.so.0.2", "0.2", "0.2.1+g1234567")


def edit(path, old, new):
    return lambda tree: tree.update({path: tree[path].replace(old, new)})


def facts(**changes):
    return dict(zip(("version", "soname", "soversion", "name"), FACTS), **changes)


# (what breaks, how, the facts, what the check must say)
CASES = [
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
    ("a version in the header's comments", edit("include/tazel.h", "0.MINOR while 0.x", "0.2 for 0.2.x"), facts(),
     "include/tazel.h:1: the comment names 0.2.x"),
    ("releases out of order", edit("CHANGELOG.md", "- first\n", "- first\n\n## [0.2.1] - 2027-01-03\n"),
     facts(), "[0.2.1] follows [0.2.0]: newest first"),
    ("the Debian changelog behind", edit("packaging/debian/changelog", "0.2.1-1", "0.2.0-1"), facts(),
     "upstream 0.2.0, not 0.2.1"),
    ("a renamed runtime package half done", edit("packaging/debian/control", "Depends: libtazel0.2", "Depends: libtazel0.3"),
     facts(), "control:6: libtazel0.3: this tree's runtime package is libtazel0.2"),
]


def run(tree, f):
    with tempfile.TemporaryDirectory() as tmp:
        for rel, text in tree.items():
            (Path(tmp) / rel).parent.mkdir(parents=True, exist_ok=True)
            (Path(tmp) / rel).write_text(text)
        return release_check.Release(tmp, f["version"], f["soname"], f["soversion"], f["name"]).run()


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
        if any(want in p for p in problems):
            print(f"ok   {what}: {next(p for p in problems if want in p)}")
        else:
            failed += 1
            print(f"FAIL {what}: wanted '{want}', got {problems or 'nothing'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
