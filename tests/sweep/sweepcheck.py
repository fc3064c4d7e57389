# What the sweep tests share: where the scripts and quibrun are, and the
# checks of one run folder: a whole gene pool, a whole run log, and the same
# bytes as quibrun run directly with the same arguments in another folder.
import os
import re
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SCRIPTS = os.path.join(ROOT, "scripts")

POOLBLOCK = r"\d\d(?: \d\d){14}\n" * 3 + r"\n"
YEARLINE = re.compile(r"year (\d+) +top (\d+) +avg (\d+) +perc (\d+) *")


def quibrun():
    """The program under test: $QUIBRUN, else build/quibrun."""
    path = os.environ.get("QUIBRUN") or os.path.join(ROOT, "build", "quibrun")
    if not os.access(path, os.X_OK):
        raise RuntimeError("set QUIBRUN to the quibrun binary (%s is not one)" % path)
    return os.path.abspath(path)


def script(name, *args, env=None, timeout=240):
    """Runs scripts/NAME with args; returns the CompletedProcess (text)."""
    return subprocess.run([os.path.join(SCRIPTS, name), *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, env=env, timeout=timeout)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def runargs(seed, years, settings):
    """The arguments a sweep gives quibrun for one run."""
    return ["-rnd%d" % seed, "-yrs%d" % years, *settings, "pool"]


def poolsize(settings):
    sizes = [int(s[2:]) for s in settings if re.fullmatch(r"-g\d+", s)]
    return sizes[-1] if sizes else 24


def checkrun(test, folder, seed, years, settings):
    """Checks the run in folder: exit status, pool, log, and equality with a
    direct run of quibrun with the same arguments."""
    args = runargs(seed, years, settings)
    test.assertEqual(read(os.path.join(folder, "status")), b"0\n", folder)

    pool = read(os.path.join(folder, "pool")).decode()
    size = poolsize(settings)
    test.assertRegex(pool, r"\A(?:%s){%d}\Z" % (POOLBLOCK, size),
                     "%s: not %d whole 45-gene blocks" % (folder, size))

    lines = read(os.path.join(folder, "pool.log")).decode().split("\n")
    test.assertEqual(lines[0], "new run, options: " + " ".join(args), folder)
    test.assertEqual(lines[-1], "", "%s: the log ends with a whole line" % folder)
    yearlines = lines[1:-1]
    test.assertEqual(len(yearlines), years, folder)
    for year, line in enumerate(yearlines):
        match = YEARLINE.fullmatch(line)
        test.assertIsNotNone(match, "%s: %r" % (folder, line))
        test.assertEqual(int(match.group(1)), year, folder)
        values = (year,) + tuple(int(v) for v in match.group(2, 3, 4))
        test.assertEqual(line, "year %-4d top %-4d avg %-4d perc %-3d" % values, folder)

    with tempfile.TemporaryDirectory() as direct:
        done = subprocess.run([quibrun(), *args], cwd=direct, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        test.assertEqual(done.returncode, 0, done.stderr)
        for name in ("pool", "pool.log"):
            test.assertEqual(read(os.path.join(folder, name)), read(os.path.join(direct, name)),
                             "%s/%s differs from a direct run" % (folder, name))
        test.assertEqual(read(os.path.join(folder, "out")), done.stdout, folder)
        test.assertEqual(done.stdout, b"Gene pool written to pool.\n")
