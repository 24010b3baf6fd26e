#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""tazel's Prefab AAR: write it, check it, and turn it into CMake package files.

  aar.py assemble --version V [--name N] --license FILE --headers DIR --header-list FILE \
                  --out DIR --lib ABI=SHARED_LIB,STATIC_LIB ...
      writes DIR/tazel-N.aar and the local Maven repository DIR/maven/, N the
      release name (V for the release, V+g<commit> otherwise; Prefab's
      version inside stays V); the headers are those FILE names (a build's
      TAZEL_HEADER_LIST, paths relative to DIR), in their folders
  aar.py check AAR --header-list FILE [--version V] [--license FILE] [--headers DIR] [--maven DIR]
      applies Prefab's rules and this package's shape; one sentence per fault.
      Reads the libraries with llvm-readelf and llvm-ar (Debian: llvm)
  aar.py cmake AAR --abi ABI --out DIR
      unpacks AAR and writes what a Prefab build gives an app for ABI:
      DIR/lib/<triple>/cmake/tazel/tazelConfig.cmake and its version file

The Prefab CLI and the Android Gradle plugin cannot run here (no JVM, no
network), so the rules they apply are written out below and the package is
checked against them.
"""
import argparse
import json
import re
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path
from xml.etree import ElementTree

PACKAGE = "tazel"
# Maven coordinates and the manifest's package (an AAR's namespace).
GROUP = "org.tazel"
MANIFEST_PACKAGE = "org.tazel"
API = 21
NDK = 25  # the NDK whose clang matches the toolchain the libraries are built with
STL = "none"  # the library links no C++ runtime
LIBRARY_NAME = "libtazel"
# Module name -> static.  Both are libtazel, so each module.json names it.
MODULES = {"tazel": False, "tazel_static": True}


class Abi:
    # machine: as llvm-readelf prints it; machine_name: as the faults say it.
    def __init__(self, elf_class, machine, machine_name, triple, min_align):
        self.elf_class = elf_class
        self.machine = machine
        self.machine_name = machine_name
        self.triple = triple
        self.min_align = min_align


ABIS = {
    "arm64-v8a": Abi(64, "AArch64", "AArch64", "aarch64-linux-android", 16384),
    "armeabi-v7a": Abi(32, "ARM", "ARM", "arm-linux-androideabi", 0),
    "x86": Abi(32, "Intel 80386", "i386", "i686-linux-android", 0),
    "x86_64": Abi(64, "Advanced Micro Devices X86-64", "x86-64", "x86_64-linux-android", 16384),
}
MACHINE_NAMES = {a.machine: a.machine_name for a in ABIS.values()}
# What Prefab's abi.json reader accepts for stl.
PREFAB_STLS = {"c++_shared", "c++_static", "gnustl_shared", "gnustl_static",
               "none", "stlport_shared", "stlport_static", "system"}
VERSION_RE = re.compile(r"^\d+(\.\d+){0,3}$")
JAVA_PACKAGE_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\.[A-Za-z_][A-Za-z0-9_]*)+$")
ANDROID_NS = "{http://schemas.android.com/apk/res/android}"
# A fixed time for every entry, so one set of inputs gives one set of bytes.
ZIP_TIME = (2000, 1, 1, 0, 0, 0)

# Each JSON file's keys: name -> (type, required).  Prefab's parser rejects
# any other key.
PACKAGE_KEYS = {"schema_version": (int, True), "name": (str, True),
                "version": (str, False), "dependencies": (list, True)}
MODULE_KEYS = {"export_libraries": (list, False), "library_name": (str, False),
               "android": (dict, False)}
MODULE_ANDROID_KEYS = {"export_libraries": (list, False), "library_name": (str, False)}
ABI_KEYS = {"abi": (str, True), "api": (int, True), "ndk": (int, True),
            "stl": (str, True), "static": (bool, False)}


def library_file(static):
    return LIBRARY_NAME + (".a" if static else ".so")


def module_dir(module):
    return f"prefab/modules/{module}"


def read_header_list(path):
    """The public headers, relative to include/, as the build's list names
    them (CMakeLists.txt writes it from TAZEL_FACE_HEADERS)."""
    headers = [line for line in Path(path).read_text().splitlines() if line]
    for h in headers:
        if h.startswith("/") or ".." in h.split("/"):
            sys.exit(f"aar.py: {path}: {h} is not a path under include/")
    if "tazel.h" not in headers:
        sys.exit(f"aar.py: {path} does not name tazel.h: not a header list")
    return headers


def expected_entries(headers):
    names = ["AndroidManifest.xml", "META-INF/LICENSE", "prefab/prefab.json"]
    for module, static in MODULES.items():
        names.append(f"{module_dir(module)}/module.json")
        names += [f"{module_dir(module)}/include/{h}" for h in headers]
        for abi in ABIS:
            names.append(f"{module_dir(module)}/libs/android.{abi}/abi.json")
            names.append(f"{module_dir(module)}/libs/android.{abi}/{library_file(static)}")
    return names


def manifest():
    return (f'<?xml version="1.0" encoding="utf-8"?>\n'
            f'<manifest xmlns:android="http://schemas.android.com/apk/res/android"\n'
            f'    package="{MANIFEST_PACKAGE}">\n'
            f'    <uses-sdk android:minSdkVersion="{API}" />\n'
            f'</manifest>\n')


def to_json(value):
    return json.dumps(value, indent=2) + "\n"


def pom(version):
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0"
    xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"
    xsi:schemaLocation="http://maven.apache.org/POM/4.0.0 https://maven.apache.org/xsd/maven-4.0.0.xsd">
  <modelVersion>4.0.0</modelVersion>
  <groupId>{GROUP}</groupId>
  <artifactId>{PACKAGE}</artifactId>
  <version>{version}</version>
  <packaging>aar</packaging>
  <name>tazel</name>
  <description>Read and write binary data held in memory (Prefab package: modules tazel and tazel_static)</description>
  <licenses>
    <license>
      <name>MIT</name>
      <url>https://opensource.org/licenses/MIT</url>
    </license>
  </licenses>
</project>
"""


# ------------------------------------------------------------------ assemble

def assemble(args):
    libs = {}
    for arg in args.lib:
        abi, _, paths = arg.partition("=")
        shared, _, static = paths.partition(",")
        if abi not in ABIS or not shared or not static:
            sys.exit(f"aar.py: --lib {arg}: expected ABI=SHARED,STATIC with ABI one of {', '.join(ABIS)}")
        libs[abi] = {False: Path(shared), True: Path(static)}
    if set(libs) != set(ABIS):
        sys.exit(f"aar.py: libraries given for {sorted(libs)}, need all of {', '.join(ABIS)}")
    headers = read_header_list(args.header_list)

    files = {
        "AndroidManifest.xml": manifest().encode(),
        "META-INF/LICENSE": Path(args.license).read_bytes(),
        "prefab/prefab.json": to_json({"schema_version": 2, "name": PACKAGE,
                                       "version": args.version, "dependencies": []}).encode(),
    }
    for module, static in MODULES.items():
        base = module_dir(module)
        files[f"{base}/module.json"] = to_json({"library_name": LIBRARY_NAME}).encode()
        for header in headers:
            files[f"{base}/include/{header}"] = (Path(args.headers) / header).read_bytes()
        for abi in ABIS:
            folder = f"{base}/libs/android.{abi}"
            files[f"{folder}/abi.json"] = to_json({"abi": abi, "api": API, "ndk": NDK,
                                                   "stl": STL, "static": static}).encode()
            files[f"{folder}/{library_file(static)}"] = libs[abi][static].read_bytes()
    assert sorted(files) == sorted(expected_entries(headers))

    out = Path(args.out)
    name = args.name or args.version
    aar = out / f"{PACKAGE}-{name}.aar"
    write_zip(aar, files)
    repo = out / "maven" / GROUP.replace(".", "/") / PACKAGE / name
    repo.mkdir(parents=True, exist_ok=True)
    (repo / aar.name).write_bytes(aar.read_bytes())
    (repo / f"{PACKAGE}-{name}.pom").write_text(pom(name))
    print(f"wrote {aar}")
    print(f"wrote {repo}/{aar.name} and {PACKAGE}-{name}.pom ({GROUP}:{PACKAGE}:{name})")


def write_zip(path, files):
    path.parent.mkdir(parents=True, exist_ok=True)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(files):
            info = zipfile.ZipInfo(name, ZIP_TIME)
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, files[name])


# ------------------------------------------------------------------ ELF and ar
# What llvm-readelf and llvm-ar report of a library, read from their output.

class ElfError(Exception):
    pass


class Elf:
    def __init__(self):
        self.bits = self.machine = self.type = self.soname = None
        self.aligns, self.needed = [], []


def tool(*argv, data, after=()):
    """The output of llvm-readelf or llvm-ar run on DATA, written to a file
    (the file's name follows ARGV, then AFTER)."""
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        try:
            result = subprocess.run([*argv, f.name, *after], capture_output=True, check=False)
        except FileNotFoundError:
            sys.exit(f"aar.py: {argv[0]} is not installed (Debian: llvm); the check reads the libraries with it")
    if result.returncode != 0:
        message = result.stderr.decode(errors="replace").strip().splitlines() or [f"exit status {result.returncode}"]
        raise ElfError(f"({message[-1].replace(f.name, 'it')})")
    return result.stdout


def read_elf(data):
    """One Elf per file llvm-readelf reports: the library itself, or each ELF
    member of an archive by name (members that are not ELF, bitcode among
    them, it leaves out); the library itself is under None."""
    files, elf = {}, None
    report = tool("llvm-readelf", "--file-header", "--program-headers", "--dynamic-table", data=data)
    for line in report.decode(errors="replace").splitlines():
        if line.startswith("File: ") or elf is None:
            member = re.search(r"\(([^()]*)\)$", line) if line.startswith("File: ") else None
            elf = files.setdefault(member.group(1) if member else None, Elf())
        field = re.match(r"\s*(Class|Type|Machine):\s+(\S.*)$", line)
        if field:
            key, value = field.groups()
            if key == "Class":
                elf.bits = int(value[3:]) if value in ("ELF32", "ELF64") else value
            elif key == "Type":
                elf.type = value.split()[0]
            else:
                elf.machine = value
        elif re.match(r"\s*LOAD\s", line):
            elf.aligns.append(int(line.split()[-1], 16))
        elif "(SONAME)" in line or "(NEEDED)" in line:
            name = re.search(r"\[(.*)\]", line).group(1)
            if "(SONAME)" in line:
                elf.soname = name
            else:
                elf.needed.append(name)
    return files


def describe(bits, machine):
    return f"{MACHINE_NAMES.get(machine, machine)}, {bits}-bit"


# ------------------------------------------------------------------ check

class Checker:
    def __init__(self, z, version, license_text, headers, headers_dir):
        self.z = z
        self.headers = headers
        self.names = {n for n in z.namelist() if not n.endswith("/")}
        self.version = version
        self.license_text = license_text
        self.headers_dir = headers_dir
        self.faults = []

    def fault(self, sentence):
        self.faults.append(sentence)

    def read(self, name):
        return self.z.read(name) if name in self.names else None

    def json(self, name, keys, where=None):
        """The object in NAME with its keys checked against KEYS, or None."""
        data = self.read(name)
        if data is None:
            return None
        try:
            value = json.loads(data)
        except ValueError as e:
            self.fault(f"{name} is not valid JSON ({e}).")
            return None
        return self.keys(value, keys, where or name)

    def keys(self, value, keys, where):
        if not isinstance(value, dict):
            self.fault(f"{where} is not a JSON object.")
            return None
        for key in value:
            if key not in keys:
                self.fault(f"{where} has the unknown key \"{key}\": Prefab's parser rejects any key it does not know.")
        for key, (kind, required) in keys.items():
            if key not in value:
                if required:
                    self.fault(f"{where} lacks the required key \"{key}\".")
            elif not isinstance(value[key], kind) or (kind is int and isinstance(value[key], bool)):
                self.fault(f"{where}: \"{key}\" must be a JSON {kind_name(kind)}, not {json.dumps(value[key])}.")
                del value[key]
        return value

    def run(self):
        self.entries()
        self.android_manifest()
        self.license()
        self.package()
        for module, static in MODULES.items():
            self.module(module, static)
        return self.faults

    def entries(self):
        expected = set(expected_entries(self.headers))
        for name in sorted(self.names - expected):
            self.fault(self.misplaced(name))
        for name in sorted(expected - self.names):
            self.fault(f"{name} is missing: every file of the package must be there.")

    def misplaced(self, name):
        parts = name.split("/")
        if len(parts) >= 4 and parts[:2] == ["prefab", "modules"]:
            module = parts[2]
            if module not in MODULES:
                return f"{name}: \"{module}\" is not one of this package's modules ({', '.join(MODULES)})."
            if parts[3] == "libs":
                if len(parts) < 6:
                    return f"{name}: nothing but libs/android.<abi>/ folders may be under libs/."
                folder = parts[4]
                abi = folder[len("android."):] if folder.startswith("android.") else None
                if abi not in ABIS:
                    return (f"{name}: \"{folder}\" is not a Prefab ABI folder: libs/ holds only "
                            f"android.<abi>/ with <abi> one of {', '.join(ABIS)}.")
                return (f"{name}: a libs/android.{abi}/ folder holds abi.json and exactly one library, "
                        f"{library_file(MODULES[module])}, and nothing else.")
            if parts[3] == "include":
                return f"{name}: include/ holds the public headers ({', '.join(self.headers)}) and nothing else."
        return (f"{name} is not part of the package: an AAR for tazel holds AndroidManifest.xml, "
                f"META-INF/LICENSE and the Prefab package under prefab/, nothing else.")

    def android_manifest(self):
        data = self.read("AndroidManifest.xml")
        if data is None:
            return
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError as e:
            self.fault(f"AndroidManifest.xml is not well-formed XML ({e}).")
            return
        if root.tag != "manifest":
            self.fault("AndroidManifest.xml: the root element must be <manifest>.")
        if not JAVA_PACKAGE_RE.match(root.get("package", "")):
            self.fault("AndroidManifest.xml: package must be a Java package name such as org.tazel.")
        sdk = root.find("uses-sdk")
        min_sdk = sdk.get(ANDROID_NS + "minSdkVersion") if sdk is not None else None
        if min_sdk != str(API):
            self.fault(f"AndroidManifest.xml: <uses-sdk android:minSdkVersion> must be {API}, "
                       f"the API level the libraries are built for (found {min_sdk}).")

    def license(self):
        data = self.read("META-INF/LICENSE")
        if data is None:
            return
        if not data.strip():
            self.fault("META-INF/LICENSE is empty: the package carries tazel's license.")
        elif self.license_text is not None and data != self.license_text:
            self.fault("META-INF/LICENSE differs from the project's LICENSE.")

    def package(self):
        meta = self.json("prefab/prefab.json", PACKAGE_KEYS)
        if meta is None:
            return
        where = "prefab/prefab.json"
        if "schema_version" in meta and meta["schema_version"] != 2:
            self.fault(f"{where}: schema_version must be 2, the schema Prefab 2 reads (found {meta['schema_version']}).")
        if "name" in meta and meta["name"] != PACKAGE:
            self.fault(f"{where}: name must be \"{PACKAGE}\", the name an app gives find_package (found \"{meta['name']}\").")
        if "dependencies" in meta and meta["dependencies"] != []:
            self.fault(f"{where}: dependencies must be []: tazel depends on no other package.")
        if "version" not in meta:
            self.fault(f"{where}: this package states its version (\"version\"), so an app's find_package can ask for one.")
        elif not VERSION_RE.match(meta["version"]):
            self.fault(f"{where}: version must have the form N(.N(.N(.N))), as Prefab requires (found \"{meta['version']}\").")
        elif self.version is not None and meta["version"] != self.version:
            self.fault(f"{where}: version is \"{meta['version']}\", the tree's is \"{self.version}\".")

    def module(self, module, static):
        base = module_dir(module)
        meta = self.json(f"{base}/module.json", MODULE_KEYS)
        if meta is not None:
            android = self.keys(meta.get("android", {}), MODULE_ANDROID_KEYS, f"{base}/module.json: android")
            for where, obj in ((f"{base}/module.json", meta), (f"{base}/module.json: android", android or {})):
                for lib in obj.get("export_libraries", []):
                    self.fault(f"{where}: export_libraries must be empty: tazel needs no other library (found {json.dumps(lib)}).")
            name = (android or {}).get("library_name", meta.get("library_name", "lib" + module))
            if name != LIBRARY_NAME:
                self.fault(f"{base}/module.json: the library is named \"{name}\"; both modules are \"{LIBRARY_NAME}\" "
                           f"(library_name), as the files in libs/ are.")
        for header in self.headers:
            data = self.read(f"{base}/include/{header}")
            if data is not None and self.headers_dir is not None and data != (self.headers_dir / header).read_bytes():
                self.fault(f"{base}/include/{header} differs from the tree's include/{header}.")
        for abi, want in ABIS.items():
            folder = f"{base}/libs/android.{abi}"
            meta = self.json(f"{folder}/abi.json", ABI_KEYS)
            if meta is not None:
                self.abi_json(f"{folder}/abi.json", meta, abi, static)
            lib = self.read(f"{folder}/{library_file(static)}")
            if lib is not None:
                self.library(f"{folder}/{library_file(static)}", lib, abi, want, static)

    def abi_json(self, where, meta, abi, static):
        if "abi" in meta and meta["abi"] != abi:
            if meta["abi"] in ABIS:
                self.fault(f"{where}: abi is \"{meta['abi']}\" but the folder is android.{abi}.")
            else:
                self.fault(f"{where}: abi \"{meta['abi']}\" is not an Android ABI ({', '.join(ABIS)}).")
        if "api" in meta and not 1 <= meta["api"] <= API:
            self.fault(f"{where}: api must be at most {API}, or an app with minSdkVersion {API} cannot use it (found {meta['api']}).")
        if "ndk" in meta and meta["ndk"] != NDK:
            self.fault(f"{where}: ndk must be {NDK}, the NDK whose clang matches the one the libraries are built with (found {meta['ndk']}).")
        if "stl" in meta:
            if meta["stl"] not in PREFAB_STLS:
                self.fault(f"{where}: stl \"{meta['stl']}\" is not one Prefab knows ({', '.join(sorted(PREFAB_STLS))}).")
            elif meta["stl"] != STL:
                self.fault(f"{where}: stl must be \"{STL}\": the library links no C++ runtime (found \"{meta['stl']}\").")
        if meta.get("static", False) != static:
            self.fault(f"{where}: static must be {json.dumps(static)} in the module {'tazel_static' if static else 'tazel'}.")

    def library(self, where, data, abi, want, static):
        try:
            if static:
                members = tool("llvm-ar", "t", data=data).decode(errors="replace").splitlines()
                if not members:
                    self.fault(f"{where} holds no object.")
                elves = read_elf(data)
                for name in members:
                    if name in elves:
                        self.machine(f"{where}: {name}", elves[name], abi, want, "REL")
                    elif tool("llvm-ar", "p", data=data, after=[name]).startswith((b"BC\xc0\xde", b"\xde\xc0\x17\x0b")):
                        self.fault(f"{where}: {name} is LLVM bitcode: the archive holds plain objects, "
                                   f"which any NDK links with or without LTO.")
                    else:
                        self.fault(f"{where}: {name} is not an ELF object.")
                return
            elves = read_elf(data)
            if list(elves) != [None]:
                self.fault(f"{where} is not an ELF file.")
                return
            elf = elves[None]
            if not self.machine(where, elf, abi, want, "DYN"):
                return
        except ElfError as e:
            self.fault(f"{where} is not a readable {'ar archive' if static else 'ELF file'} {e}.")
            return
        if elf.soname != LIBRARY_NAME + ".so":
            self.fault(f"{where}: SONAME is {elf.soname}, not {LIBRARY_NAME}.so, the name an APK packages it under.")
        if elf.needed != ["libc.so"]:
            self.fault(f"{where}: NEEDED is {elf.needed or 'empty'}; the library needs libc.so and nothing else.")
        if want.min_align and min(elf.aligns, default=0) < want.min_align:
            self.fault(f"{where}: a LOAD segment is aligned to {min(elf.aligns, default=0)} bytes; "
                       f"{abi} libraries need {want.min_align // 1024} KiB (16 KiB pages).")

    def machine(self, where, elf, abi, want, elf_type):
        if (elf.bits, elf.machine) != (want.elf_class, want.machine):
            self.fault(f"{where} is built for {describe(elf.bits, elf.machine)}, but its folder android.{abi} "
                       f"needs {describe(want.elf_class, want.machine)}.")
            return False
        if elf.type != elf_type:
            kind = {"REL": "a relocatable object", "DYN": "a shared object"}[elf_type]
            self.fault(f"{where} is not {kind} (ELF type {elf.type}).")
            return False
        return True


def check_maven(repo, aar):
    """The local Maven repository: the same AAR under its coordinates, and a
    POM that names them with packaging aar."""
    faults = []
    version = aar.stem[len(PACKAGE) + 1:]
    folder = repo / GROUP.replace(".", "/") / PACKAGE / version
    copy, pom_file = folder / aar.name, folder / f"{PACKAGE}-{version}.pom"
    if not copy.is_file() or copy.read_bytes() != aar.read_bytes():
        faults.append(f"{copy} is not the AAR {aar.name}: the repository holds it under {GROUP}:{PACKAGE}:{version}.")
    try:
        root = ElementTree.parse(pom_file).getroot()
    except (OSError, ElementTree.ParseError) as e:
        return faults + [f"{pom_file} is not a readable POM ({e})."]
    ns = "{http://maven.apache.org/POM/4.0.0}"
    for key, want in (("groupId", GROUP), ("artifactId", PACKAGE), ("version", version), ("packaging", "aar")):
        found = root.findtext(ns + key)
        if found != want:
            faults.append(f"{pom_file}: <{key}> must be {want} (found {found}).")
    return faults


def kind_name(kind):
    return {int: "integer", str: "string", bool: "boolean", list: "array", dict: "object"}[kind]


def check(args):
    try:
        z = zipfile.ZipFile(args.aar)
    except (OSError, zipfile.BadZipFile) as e:
        print(f"{args.aar} is not a zip archive, as an AAR must be ({e}).")
        return 1
    license_text = Path(args.license).read_bytes() if args.license else None
    headers = read_header_list(args.header_list)
    headers_dir = Path(args.headers) if args.headers else None
    with z:
        faults = Checker(z, args.version, license_text, headers, headers_dir).run()
    if args.maven:
        faults += check_maven(Path(args.maven), Path(args.aar))
    for sentence in faults:
        print(sentence)
    if faults:
        print(f"{args.aar}: {len(faults)} fault{'s' if len(faults) > 1 else ''}: not a valid Prefab AAR")
        return 1
    print(f"{args.aar}: a valid Prefab AAR ({len(expected_entries(headers))} files; modules "
          f"{', '.join(MODULES)}; {', '.join(ABIS)})" + (f", and {args.maven} holds it" if args.maven else ""))
    return 0


# ------------------------------------------------------------------ cmake

def generate_cmake(args):
    """Unpack the AAR and write the package files a Prefab build gives an
    app for one ABI: an IMPORTED target per module, and a version file that
    takes any version at or above the one asked, as Prefab's do."""
    if args.abi not in ABIS:
        sys.exit(f"aar.py: --abi must be one of {', '.join(ABIS)}")
    out = Path(args.out).resolve()
    unpacked = out / "aar"
    with zipfile.ZipFile(args.aar) as z:
        z.extractall(unpacked)
    meta = json.loads((unpacked / "prefab/prefab.json").read_text())
    lines = [f"# Generated by packaging/android/aar.py from {Path(args.aar).name} for {args.abi}, as a",
             "# Prefab build writes it for an app: one IMPORTED target per module.", ""]
    for module in sorted(p.name for p in (unpacked / "prefab/modules").iterdir()):
        base = unpacked / "prefab/modules" / module
        module_meta = json.loads((base / "module.json").read_text()) if (base / "module.json").exists() else {}
        name = module_meta.get("android", {}).get("library_name", module_meta.get("library_name", "lib" + module))
        abi_dir = base / "libs" / f"android.{args.abi}"
        abi_meta = json.loads((abi_dir / "abi.json").read_text())
        if abi_meta["api"] > API:
            sys.exit(f"aar.py: {module} for {args.abi} needs API {abi_meta['api']}, the app's minimum is {API}")
        static = abi_meta.get("static", False)
        kind = "STATIC" if static else "SHARED"
        target = f"{meta['name']}::{module}"
        lines += [f"if(NOT TARGET {target})",
                  f"  add_library({target} {kind} IMPORTED)",
                  f"  set_target_properties({target} PROPERTIES",
                  f"    IMPORTED_LOCATION \"{abi_dir / (name + ('.a' if static else '.so'))}\"",
                  f"    INTERFACE_INCLUDE_DIRECTORIES \"{base / 'include'}\"",
                  f"    INTERFACE_LINK_LIBRARIES \"{';'.join(module_meta.get('export_libraries', []))}\")",
                  "endif()", ""]
    cmake_dir = out / "lib" / ABIS[args.abi].triple / "cmake" / meta["name"]
    cmake_dir.mkdir(parents=True, exist_ok=True)
    (cmake_dir / f"{meta['name']}Config.cmake").write_text("\n".join(lines))
    if "version" in meta:
        (cmake_dir / f"{meta['name']}ConfigVersion.cmake").write_text(f"""\
# Prefab's rule: any version at or above the one asked.
set(PACKAGE_VERSION {meta['version']})
if(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
""")
    print(f"wrote {cmake_dir}/{meta['name']}Config.cmake")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("assemble")
    p.add_argument("--version", required=True)
    p.add_argument("--name", help="the release name in the file names and the Maven version (default: --version)")
    p.add_argument("--license", required=True)
    p.add_argument("--headers", required=True)
    p.add_argument("--header-list", required=True, help="the headers to ship, relative to --headers (TAZEL_HEADER_LIST)")
    p.add_argument("--out", required=True)
    p.add_argument("--lib", action="append", default=[])
    p.set_defaults(run=assemble)
    p = sub.add_parser("check")
    p.add_argument("aar")
    p.add_argument("--version")
    p.add_argument("--license")
    p.add_argument("--headers")
    p.add_argument("--header-list", required=True, help="the headers the package must hold (TAZEL_HEADER_LIST)")
    p.add_argument("--maven", help="the local Maven repository beside the AAR, checked too")
    p.set_defaults(run=check)
    p = sub.add_parser("cmake")
    p.add_argument("aar")
    p.add_argument("--abi", required=True)
    p.add_argument("--out", required=True)
    p.set_defaults(run=generate_cmake)
    args = parser.parse_args()
    if args.command == "assemble" and not VERSION_RE.match(args.version):
        sys.exit(f"aar.py: version {args.version} is not of the form N(.N(.N(.N)))")
    sys.exit(args.run(args) or 0)


if __name__ == "__main__":
    main()
