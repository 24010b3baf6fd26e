#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The suite's own programs under valgrind, by CTest's memcheck (its options:
# the top-level CMakeLists.txt; its suppressions: valgrind.supp beside this):
# check.sh LABEL_REGEX WHOLE_REGEX, over the build TAZEL_BINARY_DIR, leaving
# out the checks (label check) and the rows that only run a compiler (label
# compile).  Valgrind runs quiet, so a report holds errors only; a failure
# prints each one.
# Valgrind takes half a second to start, more than most cases of a table
# take to run: the GoogleTest cases of a label matching WHOLE_REGEX run in
# one process per program, given the same cases by --gtest_filter.  Every
# other test runs as the build has it, from a CTest directory of its own,
# build/<checks>/valgrind, that lists them all.
set -euo pipefail
build=${TAZEL_BINARY_DIR:?no facts: set -a; . build/checks/tazel-facts.env; set +a}
dir=$build/valgrind
rm -rf "$dir"
mkdir -p "$dir"
ctest --test-dir "$build" --show-only=json-v1 -L "$1" -LE '^(check|compile)$' > "$dir/tests.json"
python3 - "$dir" "$2" <<'EOF'
import json, os, re, sys
dir, whole = sys.argv[1], re.compile(sys.argv[2])
tests = json.load(open(os.path.join(dir, "tests.json")))["tests"]
if not tests:
    sys.exit("valgrind: no test has those labels")

def quoted(value):
    if isinstance(value, list):
        value = ";".join(str(v) for v in value)
    return "[==[" + str(value) + "]==]"

def add(name, command, properties):
    lines.append(f"add_test({quoted(name)} {' '.join(quoted(a) for a in command)})")
    if properties:
        pairs = " ".join(f"{k} {quoted(v)}" for k, v in properties.items())
        lines.append(f"set_tests_properties({quoted(name)} PROPERTIES {pairs})")

# A GoogleTest case as gtest_discover_tests adds it: PROGRAM --gtest_filter=CASE
# [--gtest_also_run_disabled_tests].
groups, alone, rest = {}, [], []
for t in tests:
    props = {p["name"]: p["value"] for p in t.get("properties", [])}
    cmd = t["command"]
    case = [a for a in cmd[1:] if a.startswith("--gtest_filter=")]
    if case and any(whole.search(label) for label in props.get("LABELS", [])):
        # The skip expression would mark the whole program skipped for one
        # skipped case: the program's exit status decides.
        props.pop("SKIP_REGULAR_EXPRESSION", None)
        key = (cmd[0], tuple(a for a in cmd[1:] if a not in case), json.dumps(props, sort_keys=True))
        groups.setdefault(key, (props, []))[1].append(case[0][len("--gtest_filter="):])
    else:
        (alone if case else rest).append((t["name"], cmd, props))
lines = []
# The cases left alone first: the long ones start before the short.
for name, cmd, props in alone:
    add(name, cmd, props)
for (program, args, _), (props, cases) in groups.items():
    add(f"{os.path.basename(program)}({len(cases)} cases)", [program, "--gtest_filter=" + ":".join(cases), *args], props)
for name, cmd, props in rest:
    add(name, cmd, props)
with open(os.path.join(dir, "CTestTestfile.cmake"), "w") as f:
    f.write("\n".join(lines) + "\n")
print(f"valgrind: {len(tests)} tests, {sum(len(c) for _, c in groups.values())} of them in {len(groups)} programs run whole")
EOF
# The memcheck settings of the build, with this directory for its output.
sed "s|^BuildDirectory: .*|BuildDirectory: $dir|" "$build/DartConfiguration.tcl" > "$dir/DartConfiguration.tcl"
logs=$dir/Testing/Temporary
if ! ctest --test-dir "$dir" -T memcheck --output-on-failure --no-tests=error; then
  for log in "$logs"/MemoryChecker.*.log; do
    if [ -s "$log" ]; then echo "== $log"; cat "$log"; fi
  done
  exit 1
fi
