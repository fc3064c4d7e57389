#!/usr/bin/env python3
# Stand-in for quibrun while developing the sweep scripts: takes the same
# kind of options, writes a gene pool and a run log in quibrun's formats and
# is deterministic in its arguments. It simulates nothing.
import random
import sys

NAMES = ("mon", "day", "ms", "rnd", "yrs", "sx", "sy", "sle", "pau", "log", "cof", "MTV",
         "e0", "e1", "h0", "h1", "el", "x", "y", "d", "g")
DEFAULTS = {"x": 80, "y": 30, "d": 10, "g": 24, "log": 1, "yrs": 1}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main(args):
    values = dict(DEFAULTS)
    pool = "genepool"
    for arg in args:
        if not arg.startswith("-"):
            pool = arg
            continue
        name = next((n for n in NAMES if arg[1:].startswith(n)), None)
        value = arg[1 + len(name):] if name else ""
        if name is None or not value.lstrip("-").isdigit():
            fail("Bad option: %s" % arg)
        values[name] = int(value)
    if values["x"] % values["d"] or values["y"] % values["d"]:
        fail("Field size must be a multiple of -d")
    rng = random.Random(" ".join(args))
    years = values["yrs"]
    if values["log"]:
        with open(pool + ".log", "a") as log:
            log.write("new run, options: %s\n" % " ".join(args))
            for year in range(years):
                top = rng.randrange(200)
                log.write("year %-4d top %-4d avg %-4d perc %-3d\n"
                          % (year, top, top // 2, rng.randrange(100)))
    with open(pool, "w") as f:
        for _ in range(values["g"]):
            genes = ["%02d" % rng.randrange(100) for _ in range(45)]
            f.write("".join(" ".join(genes[i:i + 15]) + "\n" for i in (0, 15, 30)) + "\n")
    print("Gene pool written to %s." % pool)


if __name__ == "__main__":
    main(sys.argv[1:])
