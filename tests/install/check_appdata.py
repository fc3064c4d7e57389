#!/usr/bin/env python3
"""The programs (app/) keep no writable data at file scope, nor in
function-local statics: each program's state is in the object its run
holds, and each profile is a constant. One pointer to the running program
may stay, for the hooks that nothing can hand it to (the lost display, the
last words at the exit, the page's calls). nm of objects built without
link-time optimisation, read as check_state.py reads them.
Usage: check_appdata.py FILE...  (an argument may be a ;-list)"""
import sys

from check_state import writable

# The one allowed (app/driver.cpp's programrun *).
HANDLER = "quib::running"


def main():
    paths = [p for a in sys.argv[1:] for p in a.split(";") if p]
    if not paths:
        print("no files given")
        return 1
    bad = 0
    for path in paths:
        for name, section in writable(path):
            if name == HANDLER:
                continue
            print(f"{path}: {name} ({section}) is writable data outside the program's object")
            bad += 1
    print(f"{len(paths)} objects read, {bad} writable data objects")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
