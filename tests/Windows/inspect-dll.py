#!/usr/bin/env python3
"""inspect-dll.py OBJDUMP FORMAT DLL: checks what can be seen of QVAPO.dll without running it."""

import re
import struct
import subprocess
import sys
from pathlib import Path

EXPORTS = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}
WINDOWS_DLLS = {"advapi32", "avrt", "kernel32", "msvcrt", "ole32", "oleaut32", "shell32", "shlwapi", "user32"}
ENGLISH = 1033
VERSION_RESOURCE = 16
RESOURCES = {("TYPELIB", 1, ENGLISH), (VERSION_RESOURCE, 1, ENGLISH)} | {
    ("REGISTRY", script, ENGLISH) for script in (101, *range(110, 117), 200, 222)}


def resources(listing):
    """(type, id, language) of each resource; objdump indents the three levels of the directory."""
    found, path = set(), []
    for indent, name, number in re.findall(r"^\w{3}( +)Entry: (?:name: .*: (\w+)|ID: (\w+)),", listing, re.M):
        path[len(indent) // 2 - 1:] = [name or int(number, 16)]
        if len(path) == 3:
            found.add(tuple(path))
    return found


def file_version(image):
    fixed_info = image.rindex(struct.pack("<II", 0xFEEF04BD, 0x10000))
    minor, major, revision, build = struct.unpack_from("<4H", image, fixed_info + 8)
    return major, minor, build, revision


def type_library_bits(image):
    system_kind = struct.unpack_from("<I", image, image.rindex(b"MSFT\x02\x00\x01\x00") + 20)[0] & 0xF
    return {1: 32, 3: 64}.get(system_kind)


def main(objdump, file_format, dll):
    listing = subprocess.run([objdump, "-p", "-h", dll], check=True, capture_output=True, text=True).stdout
    image = Path(dll).read_bytes()
    export_names = listing.split("[Ordinal/Name Pointer] Table")[1].split("\n\n")[0]
    imports = {name.lower() for name in re.findall(r"DLL Name: (\S+)\.dll", listing, re.I)}
    checks = [
        ("machine", re.search(r"file format (\S+)", listing)[1], file_format),
        ("exports", set(re.findall(r"\] (\S+)", export_names)), EXPORTS),
        ("imports that are not Windows' own", imports - WINDOWS_DLLS, set()),
        ("real-time sections", set(re.findall(r"^ +\d+ (RT_\w+)", listing, re.M)), {"RT_CODE", "RT_CONST"}),
        ("resources", resources(listing), RESOURCES),
        ("file version", file_version(image), (3, 0, 36, 0)),
        ("bits of the type library", type_library_bits(image), 32 if file_format == "pei-i386" else 64),
    ]
    faults = [f"{dll}: {what}: {found}, not {wanted}" for what, found, wanted in checks if found != wanted]
    if faults:
        sys.exit("\n".join(faults))
    print(f"{dll}: {file_format}, imports {', '.join(sorted(imports))}")


main(*sys.argv[1:])
