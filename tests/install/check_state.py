#!/usr/bin/env python3
"""No writable data at file scope (nor function-local statics) in the
simulation's code: everything a run reads or changes is in its record.
nm of objects built without link-time optimisation, whose data would
otherwise be hidden in bitcode; an object counts as writable by the
section it lives in (.data or .bss, not the read-only-after-relocation
.data.rel.ro or .rodata).
Usage: check_state.py FILE...  (an argument may be a ;-list)"""
import subprocess
import sys

WRITABLE = (".data", ".bss", ".tbss", ".tdata", ".sdata", ".sbss")
READONLY = (".data.rel.ro",)


def writable(path):
    out = subprocess.run(["nm", "-C", "-f", "sysv", "--defined-only", path], capture_output=True,
                         text=True, check=True).stdout
    for line in out.splitlines():
        fields = [f.strip() for f in line.split("|")]
        if len(fields) < 7:
            continue
        name, section = fields[0], fields[6]
        # Compiler-made: the sanitizers' records of each global, and the
        # reference to the exception personality.
        if name.startswith("__") or name.startswith("DW.ref."):
            continue
        if section.startswith(WRITABLE) and not section.startswith(READONLY):
            yield name, section


def report(argv, find, fault, what):
    """Runs find over every object argv names (an argument may be a
    ;-list), printing fault(path, item) for each item found: 1 when there
    is any, else 0. The other object checks share it."""
    paths = [p for a in argv for p in a.split(";") if p]
    if not paths:
        print("no files given")
        return 1
    bad = 0
    for path in paths:
        for item in find(path):
            print(fault(path, item))
            bad += 1
    print(f"{len(paths)} objects read, {bad} {what}")
    return 1 if bad else 0


def main():
    return report(sys.argv[1:], writable,
                  lambda path, o: f"{path}: {o[0]} ({o[1]}) is writable data outside a run's record",
                  "writable data objects")


if __name__ == "__main__":
    sys.exit(main())
