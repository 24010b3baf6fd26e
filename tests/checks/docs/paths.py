#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Every path of the tree that a document, a preset or a script names exists.

Read: the Markdown documents (CHANGELOG.md aside: it is history, and names
what was), CMakePresets.json, .ci/, and every CMake, shell and Python file.
A path is a word that starts at one of the tree's top folders (tests/,
bench/, cmake/...), alone or behind a variable that holds the top of the
tree ($src/, ${PROJECT_SOURCE_DIR}/, ${sourceDir}/...); behind a variable
that holds the file's own folder ($here/, ${CMAKE_CURRENT_LIST_DIR}/...), it
is read from there; a Markdown link, from the document's folder.  <name> and
* stand for any name.  Build trees (build/), installed paths (/usr/...) and
the files of ELSEWHERE are not the tree's and are not read as paths.

  tests/checks/docs/paths.py       prints each path that is missing, and fails
"""
import glob
import os
import re
import subprocess
import sys

ROOT = os.environ.get("TAZEL_SOURCE_DIR") or os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
TOPS = ["tests", "bench", "cmake", "packaging", "docs", "examples", "fuzz", "include", "src", ".ci", ".clusterfuzzlite"]
TOP_VARS = {"$src", "${src}", "$TAZEL_SOURCE_DIR", "${TAZEL_SOURCE_DIR}", "${PROJECT_SOURCE_DIR}",
            "${CMAKE_SOURCE_DIR}", "${sourceDir}"}
HERE_VARS = {"$here", "${here}", "${CMAKE_CURRENT_LIST_DIR}", "${CMAKE_CURRENT_SOURCE_DIR}"}
PART = r"(?:[\w.+-]|<[\w-]+>|\*)+"
# A word of path parts, with the variable before it if any.
WORD = re.compile(rf"(?:(?P<var>\$\{{?\w+\}}?)/)?(?P<path>{PART}(?:/{PART})*/?)")
# Named on purpose though no commit holds them.
ELSEWHERE = {".tazel-release": "package_source writes it into the source archive"}
LINK = re.compile(r"\]\((?P<link>[^)#\s:]+)(?:#[^)]*)?\)")


def files():
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--cached", "--others", "--exclude-standard"],
                         check=True, capture_output=True, text=True).stdout.split("\n")
    for rel in out:
        if not rel or not os.path.isfile(os.path.join(ROOT, rel)) or rel == "CHANGELOG.md":
            continue
        name = os.path.basename(rel)
        if (rel.endswith((".md", ".cmake", ".sh", ".py")) or name in ("CMakeLists.txt", "CMakePresets.json")
                or rel.startswith(".ci/")):
            yield rel


def exists(path):
    # <name> and * stand for any name; a trailing dot or colon ends a sentence.
    path = re.sub(r"<[\w-]+>", "*", path.rstrip(".:"))
    full = os.path.join(ROOT, path)
    return bool(glob.glob(full)) if "*" in path else os.path.exists(full)


def is_top(line, m):
    """A bare word that starts at a top folder, not inside another path."""
    path = m["path"]
    return (path.split("/")[0] in TOPS and "/" in path and (m.start() == 0 or line[m.start() - 1] not in "/$@")
            and not line.startswith("\\", m.end()))  # a regular expression's escape: no path


def main():
    missing, seen = [], 0
    for rel in files():
        folder = os.path.dirname(rel)
        with open(os.path.join(ROOT, rel), encoding="utf-8", errors="replace") as f:
            lines = f.read().split("\n")
        for n, line in enumerate(lines, 1):
            found = []
            for m in WORD.finditer(line):
                path, var = m["path"], m["var"]
                if not var and is_top(line, m):
                    found.append(path)
                elif rel.endswith(".md"):
                    continue  # a variable in a document is the reader's
                elif var in TOP_VARS:
                    found.append(path)
                elif var in HERE_VARS:
                    found.append(os.path.normpath(os.path.join(folder, path)) + ("/" if path.endswith("/") else ""))
            if rel.endswith(".md"):
                found += [os.path.normpath(os.path.join(folder, m["link"])) for m in LINK.finditer(line)
                          if not m["link"].startswith(("http", "mailto"))]
            for path in found:
                if path in ELSEWHERE or path.split("/")[0] == "build":
                    continue
                seen += 1
                if not exists(path):
                    missing.append(f"{rel}:{n}: {path}: no such file or directory")
    for m in missing:
        print(m)
    if missing:
        print(f"paths: {len(missing)} of the {seen} paths named are not in the tree")
        return 1
    print(f"paths: {seen} paths named by the documents, presets and scripts, each in the tree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
