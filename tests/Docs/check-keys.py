#!/usr/bin/env python3
"""Checks that no property key has two names, and that docs/settings.md agrees with the sources on every key's
name, GUID, property id and type."""

import re
import sys
from collections import namedtuple
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
TYPES = {"bool": "bool", "int32_t": "i4", "uint32_t": "ui4", "float": "r4", "std::vector<float>": "r4[]",
         "std::wstring": "str"}

LITERAL = r'"\{([0-9A-F-]{36})\}"'
FAMILY = re.compile(rf"KeyFamily (\w+)\{{{LITERAL}")
SINGLE = re.compile(rf"Key<(\S+)> (\w+)\{{(?:{LITERAL}|(\w+)\.fmtid),\s+(\w+)\}}")
MEMBER = re.compile(r"(?:auto (\w+) =\s+)?(\w+)\.at<(\S+?)>\((\d+)\)")

Key = namedtuple("Key", "name guid pid type")


def keys_in_sources():
    """The GUID of every name, and every key that is defined or picked from a family by number."""
    definitions = "".join(path.read_text() for path in sorted(ROOT.glob("src/Module/Keys/*Keys.h")))
    guids = dict(FAMILY.findall(definitions))
    keys = []
    for kind, name, guid, sibling, pid in SINGLE.findall(definitions):
        guids[name] = guid or guids[sibling]
        keys.append(Key(name, guids[name], int(pid, 0), TYPES[kind]))
    for path in sorted([*ROOT.glob("src/**/*.h"), *ROOT.glob("src/**/*.cpp")]):
        for name, family, kind, pid in MEMBER.findall(path.read_text()):
            if family in guids:
                guids[name or family] = guids[family]
                keys.append(Key(name, guids[family], int(pid), TYPES[kind]))

    unread = set(re.findall(r"constexpr (?:auto|Key\S+) (\w+)", definitions)) - set(guids)
    if unread:
        sys.exit(f"cannot read the definitions of {', '.join(sorted(unread))}")
    return guids, keys


def keys_in_document():
    name = guid = None
    for line in (ROOT / "docs/settings.md").read_text().splitlines():
        cells = [cell.strip(" `") for cell in line.split("|")[1:-1]]
        if len(cells) != 6 or cells[0] in ("key", "---"):
            continue
        name, guid = cells[0] or name, cells[1] or guid
        for span in cells[2].split(", "):
            first, _, last = span.partition("-")
            for pid in range(int(first, 0), int(last or first, 0) + 1):
                yield Key(name, guid, pid, cells[3])


def faults():
    guids, defined = keys_in_sources()
    documented = list(keys_in_document())

    names = {}
    for key in defined:
        if key.name and names.setdefault((key.guid, key.pid), key.name) != key.name:
            yield f"{key.name} and {names[key.guid, key.pid]} are the same key"
        rows = [row for row in documented if (row.guid, row.pid) == (key.guid, key.pid)]
        if {row.type for row in rows} != {key.type}:
            yield f"{key} is not documented, or with another type"
        # The host knows a key by such a name, so the document must use it.
        if "PKEY_" in key.name and any(row.name != key.name for row in rows):
            yield f"{key} is documented under another name"

    for name, guid in guids.items():
        if guid not in {row.guid for row in documented}:
            yield f"{name} is not documented"
    for row in documented:
        if not row.name.startswith("PKEY_AudioEndpoint_") and guids.get(row.name) != row.guid:
            yield f"{row} is documented, but not defined so"


sys.exit("\n".join(faults()) or 0)
