#!/usr/bin/env python3
"""The programs (app/) keep no writable data at file scope, nor in
function-local statics: each program's state is in the object its run
holds, and each profile is a constant. One pointer to the running program
may stay, for the hooks that nothing can hand it to (the lost display, the
last words at the exit, the page's calls). nm of objects built without
link-time optimisation, read as check_state.py reads them.
Usage: check_appdata.py FILE...  (an argument may be a ;-list)"""
import sys

from check_state import report, writable

# The one allowed (app/driver.cpp's programrun *).
HANDLER = "quib::running"


def main():
    return report(sys.argv[1:], lambda path: (o for o in writable(path) if o[0] != HANDLER),
                  lambda path, o: f"{path}: {o[0]} ({o[1]}) is writable data outside the "
                  "program's object", "writable data objects")


if __name__ == "__main__":
    sys.exit(main())
