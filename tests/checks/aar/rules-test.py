#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The AAR check against broken copies of a good AAR: each copy breaks one
rule, and the check must fail on it with the sentence that names the rule.

  rules-test.py GOOD.aar HEADER_LIST    (HEADER_LIST: the build's TAZEL_HEADER_LIST)
"""
import json
import struct
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path

AAR_PY = Path(__file__).resolve().parents[3] / "packaging/android/aar.py"
SHARED = "prefab/modules/tazel/libs/android.{}/libtazel.so"
STATIC = "prefab/modules/tazel_static/libs/android.{}/libtazel.a"
ABI_JSON = "prefab/modules/tazel/libs/android.{}/abi.json"


def edit_json(files, name, change):
    value = json.loads(files[name])
    change(value)
    files[name] = json.dumps(value).encode()


def rename_folder(files, old, new):
    for name in [n for n in files if n.startswith(old)]:
        files[new + name[len(old):]] = files.pop(name)


def align_loads(files, name, align):
    """Every LOAD segment of a 64-bit little-endian ELF aligned to ALIGN."""
    data = bytearray(files[name])
    phoff, = struct.unpack_from("<Q", data, 32)
    phentsize, phnum = struct.unpack_from("<HH", data, 54)
    for i in range(phnum):
        at = phoff + i * phentsize
        if struct.unpack_from("<I", data, at)[0] == 1:
            struct.pack_into("<Q", data, at + 48, align)
    files[name] = bytes(data)


def replace_string(files, name, old, new):
    assert len(old) == len(new) and old in files[name]
    files[name] = files[name].replace(old, new)


def bitcode_archive():
    body = b"BC\xc0\xde" + bytes(60)
    header = f"{'tazel.cpp.o/':<16}{0:<12}{0:<6}{0:<6}{644:<8}{len(body):<10}`\n".encode()
    return b"!<arch>\n" + header + body


# (what is broken, how, a part of the sentence the check must print)
CASES = [
    ("an unknown key in prefab.json",
     lambda f: edit_json(f, "prefab/prefab.json", lambda v: v.update(license="MIT")),
     'prefab/prefab.json has the unknown key "license": Prefab\'s parser rejects any key it does not know.'),
    ("an unknown key in an abi.json",
     lambda f: edit_json(f, ABI_JSON.format("x86"), lambda v: v.update(min_sdk=21)),
     'android.x86/abi.json has the unknown key "min_sdk"'),
    ("a required key missing from an abi.json",
     lambda f: edit_json(f, ABI_JSON.format("x86"), lambda v: v.pop("ndk")),
     'android.x86/abi.json lacks the required key "ndk".'),
    ("a wrong ABI folder (android.arm64)",
     lambda f: rename_folder(f, "prefab/modules/tazel/libs/android.arm64-v8a/", "prefab/modules/tazel/libs/android.arm64/"),
     '"android.arm64" is not a Prefab ABI folder: libs/ holds only android.<abi>/'),
    ("a library of the wrong machine (x86_64 in android.arm64-v8a)",
     lambda f: f.update({SHARED.format("arm64-v8a"): f[SHARED.format("x86_64")]}),
     "android.arm64-v8a/libtazel.so is built for x86-64, 64-bit, but its folder android.arm64-v8a needs AArch64, 64-bit."),
    ("an archive of the wrong class (armeabi-v7a in android.arm64-v8a)",
     lambda f: f.update({STATIC.format("arm64-v8a"): f[STATIC.format("armeabi-v7a")]}),
     "is built for ARM, 32-bit, but its folder android.arm64-v8a needs AArch64, 64-bit."),
    ("an archive of LLVM bitcode",
     lambda f: f.update({STATIC.format("x86"): bitcode_archive()}),
     "tazel.cpp.o is LLVM bitcode: the archive holds plain objects"),
    ("4 KiB LOAD alignment on x86_64",
     lambda f: align_loads(f, SHARED.format("x86_64"), 4096),
     "a LOAD segment is aligned to 4096 bytes; x86_64 libraries need 16 KiB"),
    ("a SONAME other than libtazel.so",
     lambda f: replace_string(f, SHARED.format("x86"), b"libtazel.so\0", b"libtazel.sx\0"),
     "android.x86/libtazel.so: SONAME is libtazel.sx, not libtazel.so"),
    ("a NEEDED entry other than libc.so",
     lambda f: replace_string(f, SHARED.format("armeabi-v7a"), b"libc.so\0", b"libm.so\0"),
     "NEEDED is ['libm.so']; the library needs libc.so and nothing else."),
    ("a second library in an ABI folder",
     lambda f: f.update({SHARED.format("x86") + ".0": f[SHARED.format("x86")]}),
     "android.x86/libtazel.so.0: a libs/android.x86/ folder holds abi.json and exactly one library"),
    ("a version not of the form N(.N(.N(.N)))",
     lambda f: edit_json(f, "prefab/prefab.json", lambda v: v.update(version="0.2.0-rc1")),
     'version must have the form N(.N(.N(.N))), as Prefab requires (found "0.2.0-rc1").'),
    ("api above 21",
     lambda f: edit_json(f, ABI_JSON.format("arm64-v8a"), lambda v: v.update(api=23)),
     "api must be at most 21"),
    ("static true in the shared module",
     lambda f: edit_json(f, ABI_JSON.format("x86_64"), lambda v: v.update(static=True)),
     "static must be false in the module tazel."),
    ("a header missing",
     lambda f: f.pop("prefab/modules/tazel_static/include/tazel.h"),
     "prefab/modules/tazel_static/include/tazel.h is missing"),
    ("a library_name other than libtazel",
     lambda f: f.update({"prefab/modules/tazel_static/module.json": b"{}"}),
     'the library is named "libtazel_static"'),
]


def nested_header_case(headers):
    """The deepest header of the list gone from one module: the check looks
    for every header, in its folder, not just the top-level ones."""
    header = max(headers, key=lambda h: (h.count("/"), h))
    name = f"prefab/modules/tazel/include/{header}"
    return (f"a header in a folder missing ({header})", lambda f: f.pop(name), f"{name} is missing")


def run_check(path, header_list):
    result = subprocess.run([sys.executable, str(AAR_PY), "check", str(path), "--header-list", str(header_list)],
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout + result.stderr


def main():
    good, header_list = Path(sys.argv[1]), Path(sys.argv[2])
    cases = CASES + [nested_header_case(header_list.read_text().split())]
    with zipfile.ZipFile(good) as z:
        original = {n: z.read(n) for n in z.namelist()}
    rc, out = run_check(good, header_list)
    if rc != 0:
        sys.exit(f"the good AAR fails the check:\n{out}")
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for i, (what, breaks, sentence) in enumerate(cases):
            files = dict(original)
            breaks(files)
            path = Path(tmp) / f"broken-{i}.aar"
            with zipfile.ZipFile(path, "w") as z:
                for name, data in files.items():
                    z.writestr(name, data)
            rc, out = run_check(path, header_list)
            if rc == 1 and sentence in out:
                print(f"ok   {what}: the check fails with")
                print("".join(f"       {line}\n" for line in out.splitlines()[:-1]), end="")
            else:
                failures += 1
                print(f"FAIL {what}: expected status 1 and \"{sentence}\", got {rc}:\n{out}")
    if failures:
        sys.exit(f"{failures} of {len(cases)} broken AARs not refused as they should be")
    print(f"all {len(cases)} broken AARs refused, each with the sentence of its rule")


if __name__ == "__main__":
    main()
