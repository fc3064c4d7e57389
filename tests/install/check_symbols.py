#!/usr/bin/env python3
"""Every name that the project's libraries define lives in namespace quib:
nm -C of each library and object file given, compiler-made names aside.
Usage: check_symbols.py FILE...  (an argument may be a ;-list)"""
import re
import subprocess
import sys

# Ours, and what the standard library and the header-only JSON library
# instantiate in our objects.
OURS = re.compile(r"^(?:[^(]*?\s)?(?:quib|std|__gnu_cxx|nlohmann)::")
COMPILERMADE = re.compile(r"^(DW\.ref\.|__|_GLOBAL_|typeinfo|vtable|VTT|construction vtable|guard variable)")

def withoutdecltype(name):
    """A template's name without its leading decltype(...) return type."""
    if not name.startswith("decltype ("):
        return name
    depth = 0
    for i, c in enumerate(name):
        depth += (c == "(") - (c == ")")
        if depth == 0 and c == ")":
            return name[i + 1:].lstrip()
    return name

def strangers(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        parts = line.split(" ", 2)
        if len(parts) < 3:
            continue
        kind, name = parts[1], parts[2]
        if kind.islower() and kind not in "uvw":
            continue  # file-local: static functions and data
        if kind in "AN":
            continue  # absolute and debugging entries
        if not OURS.match(withoutdecltype(name)) and not COMPILERMADE.match(name):
            yield name

def main():
    bad = 0
    # CMake hands an object library's files over as one ;-list.
    paths = [p for a in sys.argv[1:] for p in a.split(";") if p]
    for path in paths:
        for name in strangers(path):
            print(f"{path}: {name} is defined outside quib::")
            bad += 1
    if not paths:
        print("no files given")
        return 1
    return 1 if bad else 0

if __name__ == "__main__":
    sys.exit(main())
