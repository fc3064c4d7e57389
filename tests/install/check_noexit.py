#!/usr/bin/env python3
"""Only the programs end the process: no object of the simulation's code or
the displays' (core/, evolution/, cli/, display/) calls quib::quit or the C
library's exits. nm of objects built without link-time optimisation, whose
calls would otherwise be hidden in bitcode.
Usage: check_noexit.py FILE...  (an argument may be a ;-list)"""
import re
import subprocess
import sys

from check_state import report

ENDS = re.compile(r"^(?:quib::quit\(int\)|exit|_exit|_Exit|quick_exit)(?:@.*)?$")


def ends(path):
    out = subprocess.run(["nm", "-C", "--undefined-only", path], capture_output=True, text=True,
                         check=True).stdout
    for line in out.split("\n"):
        name = line.split(" U ", 1)[-1].strip()
        if ENDS.match(name):
            yield name


def main():
    return report(sys.argv[1:], ends,
                  lambda path, name: f"{path}: calls {name}, which ends the process",
                  "calls that end the process")


if __name__ == "__main__":
    sys.exit(main())
