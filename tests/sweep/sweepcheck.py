# What the sweep tests share: where the scripts and quibrun are, and the
# checks of one run folder: a whole gene pool, a whole run log, and the same
# bytes as quibrun run directly with the same arguments in another folder,
# and, but for the log's header, as without the sweep's -res1 -csv1.
import os
import re
import signal
import subprocess
import tempfile
import time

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


def script(name, *args, env=None, cwd=None, timeout=240):
    """Runs scripts/NAME with args; returns the CompletedProcess (text)."""
    return subprocess.run([os.path.join(SCRIPTS, name), *args], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, env=env, cwd=cwd, timeout=timeout)


def refusal(*options):
    """What quibrun itself says when it refuses options (checked with -h
    last, as the sweeps check settings), its lines joined as they quote it."""
    done = subprocess.run([quibrun(), *options, "-h"], stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=30)
    if done.returncode != 1 or not done.stderr.strip():
        raise AssertionError("quibrun accepts %s: %r" % (options, done))
    return " ".join(line.lstrip() for line in done.stderr.rstrip("\n").split("\n"))


# Stands in for quibrun: -h passes, else settings -statS and -doneK make it
# write a log of K years after an earlier run's header (no log without
# -doneK) and exit with status S, as a run that a signal cut short would.
FAKE = r"""#!/bin/bash
status=0 done=
for arg; do
  case $arg in
    -h) exit 0 ;;
    -stat*) status=${arg#-stat} ;;
    -done*) done=${arg#-done} ;;
  esac
done
if [ -n "$done" ]; then
  { echo "new run, options: an earlier run"
    for ((i = 0; i < 9; i++)); do echo "year $i"; done
    echo "new run, options: $*"
    for ((i = 0; i < done; i++)); do echo "year $i"; done; } >pool.log
fi
echo "Gene pool written to pool."
exit "$status"
"""


def fakequibrun(folder):
    path = os.path.join(folder, "fakequibrun")
    with open(path, "w") as f:
        f.write(FAKE)
    os.chmod(path, 0o755)
    return path


# Runs of five years through the fake, each with how it must be reported
# (None: as a success).
FAKERUNS = {
    "-stat0,-done5": None,
    "-stat0,-done2": "stopped after 2 of 5 years, status 0",
    "-stat129,-done2": "stopped after 2 of 5 years, status 129",
    "-stat130,-done0": "stopped after 0 of 5 years, status 130",
    "-stat143,-done4": "stopped after 4 of 5 years, status 143",
    "-stat1,-done5": "status 1",
    "-stat0": "status 0 but no pool.log",
}


def fakename(setting):
    return setting.replace("-", "").replace(",", "_") + "-rnd1"


def checkfakereport(test, report, outdir):
    """Checks the report of a sweep of FAKERUNS into outdir."""
    failed = [(fakename(s), why) for s, why in FAKERUNS.items() if why]
    test.assertIn("%d of %d runs failed" % (len(failed), len(FAKERUNS)), report)
    for name, why in failed:
        test.assertIn("%s/%s (%s)\n" % (outdir, name, why), report)
    test.assertNotIn(fakename("-stat0,-done5"), report)


def yearsdone(folder):
    """The years of the last run in folder's pool.log."""
    lines = read(os.path.join(folder, "pool.log")).decode().split("\n")
    last = max(i for i, line in enumerate(lines) if line.startswith("new run, options: "))
    return sum(1 for line in lines[last + 1:] if line.startswith("year "))


def kept(folder):
    """What a run leaves that its resumption must leave byte for byte as
    the run never stopped: its pool, its table of years, its year lines."""
    log = read(os.path.join(folder, "pool.log")).split(b"\n")
    return (read(os.path.join(folder, "pool")), read(os.path.join(folder, "pool.years.csv")),
            [line for line in log if line.startswith(b"year ")])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def runargs(seed, years, settings):
    """The arguments a sweep gives quibrun for one run."""
    return ["-rnd%d" % seed, "-yrs%d" % years, "-res1", "-csv1", *settings, "pool"]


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

    plainargs = [a for a in args if a not in ("-res1", "-csv1")]
    for given in (args, plainargs):
        with tempfile.TemporaryDirectory() as direct:
            done = subprocess.run([quibrun(), *given], cwd=direct, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=120)
            test.assertEqual(done.returncode, 0, done.stderr)
            names = ["pool", "pool.log"] + (["pool.years.csv"] if given is args else [])
            for name in names:
                ours, theirs = (read(os.path.join(f, name)) for f in (folder, direct))
                if name == "pool.log" and given is plainargs:
                    ours, theirs = (t.split(b"\n", 1)[1] for t in (ours, theirs))
                test.assertEqual(ours, theirs, "%s/%s differs from a direct run with %s"
                                 % (folder, name, " ".join(given)))
            test.assertEqual(read(os.path.join(folder, "out")), done.stdout, folder)
            test.assertEqual(done.stdout, b"Gene pool written to pool.\n")


def runningquibrun(folder, timeout=60):
    """The pid of the quibrun that runs in folder, once its log has a year."""
    end = time.monotonic() + timeout
    program = quibrun()
    while time.monotonic() < end:
        for pid in quibruns(program):
            try:
                if (os.readlink("/proc/%d/cwd" % pid) == os.path.realpath(folder) and
                        yearsdone(folder) > 0):
                    return pid
            except (OSError, ValueError):
                pass
        time.sleep(0.05)
    raise AssertionError("no quibrun ran in %s within %d s" % (folder, timeout))


def quibruns(program, under="/"):
    """The pids of the processes running program with their folder under
    the given one."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if (os.readlink("/proc/%s/exe" % entry) == program and
                        os.readlink("/proc/%s/cwd" % entry).startswith(under)):
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def stopquibruns(folder):
    """Kills what a failed test left running in folder: long runs."""
    for pid in quibruns(quibrun(), folder + "/"):
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
