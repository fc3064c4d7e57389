# quibrun -res1: a run stopped by signals and resumed each time ends as the
# run that was never stopped (pool, year lines, snapshots) for -j1 and -j8;
# its log marks each join and its record names the line it goes on from; a
# resume file that does not fit its settings or its pool is refused with
# nothing written.
import json
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from locate import find_binary, read

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
DEADLINE = 120.0  # seconds; only reached when something hangs
YEARS = 3000
# A field big enough that a year takes about a millisecond, so that a stop
# lands well inside the run.
SETTINGS = ["-x200", "-y200", "-g48", "-mon2", "-rnd7", "-snap250", "-res1"]


def yearlines(path):
    return [l for l in (read(path) or b"").splitlines(True) if l.startswith(b"year ")]


def snapshots(d):
    folder = os.path.join(d, "pool.snap")
    return {n: read(os.path.join(folder, n)) for n in sorted(os.listdir(folder))}


def contents(d):
    """Every file under d by its path, with its bytes."""
    found = {}
    for top, _, names in os.walk(d):
        for n in names:
            path = os.path.join(top, n)
            found[os.path.relpath(path, d)] = read(path)
    return found


class Resume(unittest.TestCase):
    def tempdir(self):
        d = tempfile.mkdtemp(prefix="quibresume")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def quibrun(self, d, *extra):
        return subprocess.run([QUIBRUN, "-yrs%d" % YEARS] + SETTINGS + list(extra) + ["pool"],
                              cwd=d, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=DEADLINE)

    def stopat(self, d, year, jobs):
        """A run started (or resumed) in d, stopped by SIGTERM once its log
        has a line for year; the years it completed."""
        log = os.path.join(d, "pool.log")
        p = subprocess.Popen([QUIBRUN, "-yrs%d" % YEARS] + SETTINGS + ["-j%d" % jobs, "pool"],
                             cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        end = time.monotonic() + DEADLINE
        while p.poll() is None and len(yearlines(log)) <= year and time.monotonic() < end:
            time.sleep(0.002)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=DEADLINE)
        self.assertEqual(out, b"Gene pool written to pool.\n", err)
        self.assertIn(p.returncode, (0, 128 + signal.SIGTERM), err)
        return len(yearlines(log))

    @classmethod
    def setUpClass(cls):
        cls.whole = tempfile.mkdtemp(prefix="quibresume")
        r = subprocess.run([QUIBRUN, "-yrs%d" % YEARS] + SETTINGS + ["-j8", "pool"],
                           cwd=cls.whole, stdin=subprocess.DEVNULL, capture_output=True,
                           timeout=DEADLINE)
        assert r.returncode == 0, r.stderr

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.whole, True)

    def test_stopped_and_resumed_equals_the_whole_run(self):
        rng = random.Random()
        for jobs, stops in ((1, 2), (1, 3), (8, 2), (8, 3)):
            years = sorted(rng.sample(range(100, YEARS - 100), stops))
            with self.subTest(jobs=jobs, stops=years):
                d = self.tempdir()
                done = [self.stopat(d, y, jobs) for y in years]
                self.assertTrue(all(n < YEARS for n in done), done)
                r = self.quibrun(d, "-j%d" % jobs)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.assertEqual(read(os.path.join(d, "pool")),
                                 read(os.path.join(self.whole, "pool")))
                self.assertEqual(yearlines(os.path.join(d, "pool.log")),
                                 yearlines(os.path.join(self.whole, "pool.log")))
                self.assertEqual(snapshots(d), snapshots(self.whole))
                # One header, then a line at each join, naming the year it goes on at.
                log = read(os.path.join(d, "pool.log")).splitlines()
                joins = [l for l in log if not l.startswith(b"year ")]
                self.assertTrue(joins[0].startswith(b"new run, options: "))
                self.assertEqual([l.split(b",")[0] for l in joins[1:]],
                                 [b"resumed run at year %d" % n for n in done])
                self.assertEqual(log.index(joins[1]), 1 + done[0])
                # Each resumed run's line names the line of the run it goes on from.
                lines = [json.loads(l) for l in read(os.path.join(d, "pool.runs.jsonl")).splitlines()]
                self.assertNotIn("resumed_from", lines[0])
                self.assertEqual([l["resumed_from"] for l in lines[1:]],
                                 list(range(1, len(lines))))
                self.assertEqual([l["years_completed"] for l in lines], done + [YEARS])
                self.assertNotIn("res", lines[-1]["settings"])

    def test_a_resume_that_does_not_fit_is_refused(self):
        def othersetting(d):
            return ["-ms3"]

        def otherpool(d):
            with open(os.path.join(d, "pool"), "r+b") as f:
                f.write(b"11")
            return []

        cases = [
            (othersetting, b"pool.resume: Saved with -ms8, not -ms3\n"),
            (otherpool, b"pool.resume: Saved with another pool than pool holds\n"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                d = self.tempdir()
                self.stopat(d, 200, 8)
                extra = change(d)
                before = contents(d)
                r = self.quibrun(d, *extra)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", message))
                self.assertEqual(contents(d), before)


if __name__ == "__main__":
    unittest.main()
