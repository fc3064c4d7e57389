# What the module's tests hold it to: quibrun, run in a folder of its own,
# and its log's year lines; where the build and the module are found.
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.environ.get("QUIB_SOURCE_DIR") or os.path.dirname(os.path.dirname(HERE))
BUILD = os.environ.get("QUIB_BUILD") or os.path.join(ROOT, "build")
QUIBRUN = os.environ.get("QUIBRUN") or os.path.join(BUILD, "quibrun")
# Run by hand, the tests take the build's module.
if not os.environ.get("PYTHONPATH"):
    sys.path.insert(0, os.path.join(BUILD, "python"))

YEARLINE = re.compile(r"year (\d+) +top (\d+) +avg (\d+) +perc (\d+) *")
WRITTEN = "Gene pool written to pool.\n"


def quibrun(args, cwd, timeout=300):
    return subprocess.run([QUIBRUN] + list(args), cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)


def finished(args, cwd, pool="pool"):
    """quibrun's run of args on the pool file in cwd, which must end well:
    its year figures and the pool it wrote."""
    r = quibrun(list(args) + [pool], cwd)
    assert (r.returncode, r.stderr) == (0, ""), (args, r.stderr)
    return yearfigures(os.path.join(cwd, pool + ".log")), readbytes(os.path.join(cwd, pool))


def yearfigures(log):
    """(year, top, avg, perc) of every year line of a run log."""
    with open(log) as f:
        lines = [l.rstrip("\n") for l in f if l.startswith("year ")]
    figures = []
    for line in lines:
        m = YEARLINE.fullmatch(line)
        assert m, line
        figures.append(tuple(int(v) for v in m.groups()))
    return figures


def tablefigures(table):
    """The same figures of a run.years table."""
    return [tuple(int(v) for v in row)
            for row in table[["year", "top", "avg", "perc"]].itertuples(index=False)]


def readbytes(path):
    with open(path, "rb") as f:
        return f.read()
