# The run record beside the pool (one JSON line per run, saying how it was
# made and how it ended) and quibrun's snapshots of the pool, end to end.
import hashlib
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from locate import find_binary, read
from ptyrun import PtyRun, has_year
from test_faults_disk import PAGE, fill, mount_tmpfs

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
QUIBTTY = find_binary("QUIBTTY", "quibtty", ("build-e2e", "build"))
DEADLINE = 60.0
ISO = r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$"


def run(args, cwd, binary=QUIBRUN):
    return subprocess.run([binary] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE)


def records(d, name="pool"):
    return [json.loads(line) for line in read(os.path.join(d, name + ".runs.jsonl")).splitlines()]


def yearlines(d):
    return [l for l in read(os.path.join(d, "pool.log")).splitlines() if l.startswith(b"year ")]


def sha256(path):
    return hashlib.sha256(read(path)).hexdigest()


class Case(unittest.TestCase):
    def tempdir(self):
        d = tempfile.TemporaryDirectory(prefix="quibrecord-")
        self.addCleanup(d.cleanup)
        return d.name

    def wait(self, condition, what, proc):
        end = time.monotonic() + DEADLINE
        while not condition():
            if proc.poll() is not None or time.monotonic() > end:
                proc.kill()
                self.fail("no %s (status %s)" % (what, proc.returncode))
            time.sleep(0.02)


class RunRecord(Case):
    def test_a_clock_seeded_run_is_repeated_from_its_record(self):
        d = self.tempdir()
        r = run(["-yrs4", "-x40", "pool"], d)
        self.assertEqual(r.returncode, 0, r.stderr)
        rec, = records(d)
        version = run(["--version"], d).stdout.decode().split()
        self.assertEqual([rec["program"], rec["version"]], version)
        self.assertEqual(rec["arguments"], ["-yrs4", "-x40", "pool"])
        self.assertEqual(rec["pool"], "pool")
        self.assertEqual(rec["seed_from"], "clock")
        settings = rec["settings"]
        self.assertEqual({k: settings[k] for k in ("x", "y", "g", "d", "yrs", "rnd")},
                         {"x": 40, "y": 30, "g": 24, "d": 10, "yrs": 4, "rnd": -1})
        self.assertTrue({"mon", "day", "ms", "h0", "h1", "e0", "e1", "cof", "MTV", "el",
                         "snap"} <= settings.keys())
        self.assertEqual([rec["years_requested"], rec["years_completed"], rec["end"],
                          rec["exit_status"]], [4, 4, "years", 0])
        self.assertRegex(rec["started"], ISO)
        self.assertRegex(rec["ended"], ISO)
        self.assertLessEqual(rec["started"], rec["ended"])
        self.assertEqual(rec["host"], socket.gethostname())
        self.assertGreaterEqual(rec["wall_seconds"], 0)
        self.assertGreaterEqual(rec["cpu_seconds"], 0)
        self.assertIsNone(rec["pool_read_sha256"], "there was no pool to read")
        self.assertEqual(rec["pool_written_sha256"], sha256(os.path.join(d, "pool")))

        # The seed, given back with -rnd, makes the same years and pool.
        again = self.tempdir()
        r = run(["-rnd%d" % rec["seed"], "-yrs4", "-x40", "pool"], again)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(yearlines(again), yearlines(d))
        self.assertEqual(read(os.path.join(again, "pool")), read(os.path.join(d, "pool")))
        self.assertEqual(records(again)[0]["seed_from"], "option")

        # A run that goes on from the pool names it by what it read.
        r = run(["-yrs1", "-x40", "pool"], d)
        self.assertEqual(r.returncode, 0, r.stderr)
        first, second = records(d)
        self.assertEqual(second["pool_read_sha256"], first["pool_written_sha256"])

    def test_how_runs_end(self):
        # (case, quibrun's arguments, signal sent once year 0 is logged, end, exit status)
        cases = [
            ("years done", ["-yrs2"], None, "years", 0),
            ("stopped by a signal", ["-yrs0"], signal.SIGTERM, "signal", 0),
            ("years cut short", ["-yrs100000"], signal.SIGINT, "signal", 130),
        ]
        for name, args, sig, end, status in cases:
            with self.subTest(case=name):
                d = self.tempdir()
                p = subprocess.Popen([QUIBRUN, "-rnd1"] + args + ["pool"], cwd=d,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
                self.addCleanup(p.kill)
                if sig:
                    self.wait(lambda: has_year(os.path.join(d, "pool.log"), 0), "year 0", p)
                    p.send_signal(sig)
                p.communicate(timeout=DEADLINE)
                self.assertEqual(p.returncode, status)
                rec, = records(d)
                self.assertEqual([rec["end"], rec.get("signal"), rec["exit_status"]],
                                 [end, sig and sig.name, status])
                self.assertEqual(rec["years_completed"], len(yearlines(d)))
                self.assertEqual(rec["pool_written_sha256"], sha256(os.path.join(d, "pool")))

    def test_a_recording_that_fails_fails_the_run(self):
        # Files are cut at 60 kB: the pool, its log and the record fit, a
        # recorded year's GIF does not. The pool is still saved; the record
        # says why the run failed, as quibrun's steps tell the driver.
        def limited():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (60000, 60000))
        d = self.tempdir()
        r = subprocess.run([QUIBRUN, "-rnd1", "-yrs3", "-gif1", "pool"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE,
                           preexec_fn=limited)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"Gene pool written to pool.\n",
                          b"Error writing GIF file pool.gif: File too large.\n"))
        rec, = records(d)
        self.assertEqual([rec["end"], rec["error"], rec["exit_status"], rec["years_completed"]],
                         ["error", "recording not written", 1, 3])
        self.assertEqual(rec["pool_written_sha256"], sha256(os.path.join(d, "pool")))
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])

    def test_a_key_stops_quibtty(self):
        d = self.tempdir()
        r = PtyRun(["-rnd1", "-pau5", "pool"], d)
        self.addCleanup(r.kill)
        r.wait_for(lambda: has_year(os.path.join(d, "pool.log"), 0), "year 0")
        r.send(b"q")
        self.assertEqual(r.finish(), 0)
        rec, = records(d)
        self.assertEqual([rec["program"], rec["end"], rec["exit_status"], rec["seed"],
                          rec["years_requested"], rec["years_completed"]],
                         ["quibtty", "key", 0, 1, None, 1])

    def test_without_a_log_there_is_no_record(self):
        d = self.tempdir()
        self.assertEqual(run(["-rnd1", "-yrs1", "-log0", "pool"], d).returncode, 0)
        self.assertEqual(sorted(os.listdir(d)), ["pool"])

    def test_a_record_that_cannot_be_kept(self):
        d = self.tempdir()
        os.mkfifo(os.path.join(d, "pool.runs.jsonl"))
        r = run(["-yrs1", "pool"], d)
        self.assertEqual((r.returncode, r.stderr), (1, b"pool.runs.jsonl: Not a regular file\n"))
        self.assertEqual(sorted(os.listdir(d)), ["pool.runs.jsonl"], "nothing written")

        d = self.tempdir()
        os.mkdir(os.path.join(d, "pool.runs.jsonl"))
        r = run(["-yrs1", "pool"], d)
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"Error opening run record pool.runs.jsonl: Is a directory.\n"))
        self.assertEqual(sorted(os.listdir(d)), ["pool.runs.jsonl"], "no log header either")

    def test_arguments_that_are_no_utf8_still_make_a_line(self):
        d = self.tempdir()
        r = subprocess.run([QUIBRUN.encode(), b"-yrs1", b"p\xff"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, 0, r.stderr)
        rec, = [json.loads(l) for l in read(os.path.join(d.encode(), b"p\xff.runs.jsonl"))
                .splitlines()]
        self.assertEqual(rec["arguments"], ["-yrs1", "p\ufffd"])


class FullDisk(Case):
    def test_a_line_the_disk_cuts_is_taken_back(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        if not shutil.which("mount"):
            self.skipTest("no mount command")
        # An earlier line that leaves the record's last page 100 bytes short,
        # so that a line begins to fit; one cut off by a kill, which this
        # run's line would end; and no record, which this run makes.
        whole = (json.dumps({"pad": "x" * (PAGE - 100 - 12)}) + "\n").encode()
        self.assertEqual(len(whole), PAGE - 100)
        for name, earlier in (("part of a line fits", whole),
                              ("after a cut line", whole[:-50] + b"\n" + b"{\"cut"),
                              ("no record before", None)):
            with self.subTest(case=name):
                mnt = mount_tmpfs(self, "size=64k")
                d = self.tempdir()
                record = os.path.join(mnt, "record")
                if earlier is not None:
                    with open(record, "wb") as f:
                        f.write(earlier)
                # The pool and the log live elsewhere: only the record fails.
                os.symlink(record, os.path.join(d, "pool.runs.jsonl"))
                self.assertEqual(fill(mnt, 0), 0)
                r = run(["-rnd1", "-yrs1", "pool"], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"Gene pool written to pool.\n",
                                  b"Error writing run record pool.runs.jsonl: "
                                  b"No space left on device.\n"))
                self.assertEqual(read(record), earlier, "the record as it was")

                # With room again, the next run's line is whole after it.
                os.remove(os.path.join(mnt, "filler"))
                r = run(["-rnd2", "-yrs1", "pool"], d)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                lines = read(record)[len(earlier or b""):].split(b"\n")
                if earlier is not None and not earlier.endswith(b"\n"):
                    self.assertEqual(lines.pop(0), b"", "the cut line ended first")
                self.assertEqual(lines.pop(), b"")
                self.assertEqual([json.loads(l)["arguments"] for l in lines],
                                 [["-rnd2", "-yrs1", "pool"]])


class Snapshots(Case):
    def pool_after(self, years):
        d = self.tempdir()
        self.assertEqual(run(["-rnd1", "-yrs%d" % years, "-log0", "pool"], d).returncode, 0)
        return read(os.path.join(d, "pool"))

    def test_snapshots_are_the_pools_of_shorter_runs(self):
        d = self.tempdir()
        r = run(["-rnd1", "-yrs5", "-snap2", "pool"], d)
        self.assertEqual(r.returncode, 0, r.stderr)
        snaps = os.path.join(d, "pool.snap")
        self.assertEqual(listing(snaps), ["year0", "year2", "year4"])
        for k in (2, 4):
            self.assertEqual(read(os.path.join(snaps, "year%d" % k)), self.pool_after(k))
        self.assertEqual(read(os.path.join(d, "pool")), self.pool_after(5))

    def test_the_first_snapshot_is_the_pool_as_read(self):
        # A pool written by another run, with no record of its years here.
        elsewhere = self.tempdir()
        self.assertEqual(run(["-rnd4", "-yrs3", "-log0", "pool"], elsewhere).returncode, 0)
        evolved = read(os.path.join(elsewhere, "pool"))

        # A new pool's: a run from that file, same seed, is the same run.
        d = self.tempdir()
        self.assertEqual(run(["-rnd3", "-yrs4", "-snap4", "pool"], d).returncode, 0)
        e = self.tempdir()
        write(os.path.join(e, "pool"), read(os.path.join(d, "pool.snap", "year0")))
        self.assertEqual(run(["-rnd3", "-yrs4", "-log0", "pool"], e).returncode, 0)
        self.assertEqual(read(os.path.join(e, "pool")), read(os.path.join(d, "pool")))

        # (case, the pool there before, the runs before, the snapshots'
        # years, the year whose snapshot is the pool the last run read)
        cases = [
            ("a pool the record knows nothing of", evolved, [], [0, 5, 10], 0),
            ("a pool of 10 recorded years", None, [["-yrs10"]], [10, 15, 20], 10),
            ("a run that goes on from one that kept its end", None,
             [["-yrs10", "-snap5"]], [0, 5, 10, 15, 20], 10),
        ]
        for name, pool, before, years, first in cases:
            with self.subTest(case=name):
                d = self.tempdir()
                if pool:
                    write(os.path.join(d, "pool"), pool)
                for args in before:
                    self.assertEqual(run(["-rnd1"] + args + ["pool"], d).returncode, 0)
                found = read(os.path.join(d, "pool"))
                r = run(["-rnd2", "-yrs10", "-snap5", "pool"], d)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                snaps = os.path.join(d, "pool.snap")
                self.assertEqual(listing(snaps), ["year%d" % k for k in years])
                self.assertEqual(read(os.path.join(snaps, "year%d" % first)), found)

        # A resumed run's pool as read is no start: it leaves year 0 to the
        # run it goes on.
        d = self.tempdir()
        self.assertEqual(run(["-rnd1", "-yrs5", "-snap5", "-res1", "pool"], d).returncode, 0)
        os.remove(os.path.join(d, "pool.snap", "year0"))
        r = run(["-rnd1", "-yrs10", "-snap5", "-res1", "pool"], d)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(listing(os.path.join(d, "pool.snap")), ["year5", "year10"])

    def test_snapshots_that_cannot_be_kept(self):
        d = self.tempdir()
        open(os.path.join(d, "pool.snap"), "w").close()
        r = run(["-rnd1", "-yrs3", "-snap1", "pool"], d)
        self.assertEqual((r.returncode, r.stderr), (1, b"pool.snap: Not a directory\n"))
        self.assertEqual(sorted(os.listdir(d)), ["pool.snap"], "nothing written")

        # One that fails on the way stops the run there, its pool saved.
        d = self.tempdir()
        os.makedirs(os.path.join(d, "pool.snap", "year2"))
        r = run(["-rnd1", "-yrs5", "-snap1", "pool"], d)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"Error writing snapshot pool.snap/year2: Is a directory.\n")
        self.assertEqual(read(os.path.join(d, "pool")), self.pool_after(2))
        rec, = records(d)
        self.assertEqual([rec["end"], rec["error"], rec["exit_status"], rec["years_completed"]],
                         ["error", "snapshot not written", 1, 2])


def listing(folder):
    return sorted(os.listdir(folder), key=lambda n: int(n[4:]))


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def edit(path, change):
    write(path, change(read(path)))


class ContinuedSnapshots(Case):
    """A run that goes on from a pool names its snapshots by the years
    counted over the pool's runs, and never takes an earlier run's."""

    def runs(self, d, steps):
        for step in steps:
            if callable(step):
                step(d)
                continue
            r = run(step + ["pool"], d)
            self.assertEqual((r.returncode, r.stderr), (0, b""), step)

    def test_a_continued_run_names_its_snapshots_on(self):
        d = self.tempdir()
        snaps = os.path.join(d, "pool.snap")
        self.runs(d, [["-rnd1", "-yrs100", "-snap10"]])
        first = {n: read(os.path.join(snaps, n)) for n in os.listdir(snaps)}
        self.assertEqual(len(first), 11)
        left = read(os.path.join(d, "pool"))
        self.runs(d, [["-rnd2", "-yrs30", "-snap10"]])
        self.assertEqual(listing(snaps), ["year%d" % k for k in range(0, 131, 10)])
        self.assertEqual({n: read(os.path.join(snaps, n)) for n in first}, first,
                         "the first run's snapshots as they were")
        # Each the pool that many years on from the first run's leaves.
        for k in (110, 120, 130):
            e = self.tempdir()
            write(os.path.join(e, "pool"), left)
            self.runs(e, [["-rnd2", "-yrs%d" % (k - 100), "-log0"]])
            self.assertEqual(read(os.path.join(snaps, "year%d" % k)), read(os.path.join(e, "pool")))

    def test_the_years_before_a_run(self):
        cut = lambda d: edit(os.path.join(d, "pool.runs.jsonl"), lambda b: b + b'{"program": "qu')
        lastline = lambda d: edit(os.path.join(d, "pool.runs.jsonl"),
                                  lambda b: b"".join(b.splitlines(True)[:-1]))
        # The line of a run stopped before its first year was done.
        def unchanged(d):
            h = sha256(os.path.join(d, "pool"))
            with open(os.path.join(d, "pool.runs.jsonl"), "a") as f:
                f.write(json.dumps({"pool_read_sha256": h, "pool_written_sha256": h,
                                    "years_completed": 0}) + "\n")

        # A digit of the first gene one up, as a hand might change it.
        byhand = lambda d: edit(os.path.join(d, "pool"),
                                lambda b: bytes([48 + (b[0] - 47) % 10]) + b[1:])
        # (case, the runs and changes in order, the snapshots then)
        cases = [
            # Every Nth year of the count, whatever the runs before kept.
            ("a run without snapshots before", [["-yrs5"], ["-yrs7", "-snap3"]],
             [6, 9, 12]),
            ("a run stopped off the count's cadence", [["-yrs15", "-snap10"], ["-yrs20", "-snap10"]],
             [0, 10, 20, 30]),
            ("a line a full disk cut between the runs",
             [["-yrs20", "-snap10"], cut, ["-yrs5"], ["-yrs10", "-snap5"]],
             [0, 10, 20, 25, 30, 35]),
            ("three runs", [["-yrs20", "-snap10"]] * 3, [0, 10, 20, 30, 40, 50, 60]),
            ("a run that left the pool as it found it",
             [["-yrs20", "-snap10"], unchanged, ["-yrs20", "-snap10"]], [0, 10, 20, 30, 40]),
            # Where the record can't tell: on from the folder's last snapshot.
            ("no record", [["-yrs20", "-snap10", "-log0"], ["-yrs15", "-snap10", "-log0"]],
             [0, 10, 20, 30]),
            ("a pool changed by hand", [["-yrs20", "-snap10"], byhand, ["-yrs15", "-snap10"]],
             [0, 10, 20, 30]),
            ("a record line lost", [["-yrs20", "-snap10"], ["-yrs5"], lastline,
                                    ["-yrs10", "-snap5"]],
             [0, 10, 20, 25, 30]),
        ]
        for name, steps, years in cases:
            with self.subTest(case=name):
                d = self.tempdir()
                self.runs(d, steps)
                self.assertEqual(listing(os.path.join(d, "pool.snap")),
                                 ["year%d" % k for k in years])

    def test_a_snapshot_that_came_during_the_run_is_left_alone(self):
        d = self.tempdir()
        p = subprocess.Popen([QUIBRUN, "-yrs100000", "-snap10", "pool"], cwd=d,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        self.addCleanup(p.kill)
        self.wait(lambda: os.path.exists(os.path.join(d, "pool.snap", "year10")), "year10", p)
        planted = os.path.join(d, "pool.snap", "year5000")
        write(planted, b"kept\n")
        _, err = p.communicate(timeout=DEADLINE)
        self.assertEqual((p.returncode, err),
                         (1, b"Error writing snapshot pool.snap/year5000: File exists.\n"))
        self.assertEqual(read(planted), b"kept\n")
        rec, = records(d)
        self.assertEqual([rec["error"], rec["years_completed"]], ["snapshot not written", 5000])

    def test_snapshots_of_a_run_this_pool_does_not_come_from(self):
        def afresh(d):
            os.remove(os.path.join(d, "pool"))

        def killed(d):
            # A run killed on its way leaves snapshots and no pool of its own.
            p = subprocess.Popen([QUIBRUN, "-yrs100000", "-snap1", "pool"], cwd=d,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
            self.addCleanup(p.kill)
            self.wait(lambda: os.path.exists(os.path.join(d, "pool.snap", "year25")), "year25",
                      p)
            p.kill()
            p.wait()

        # (case, what happened after a run of 20 years, the message)
        cases = [
            ("the pool made afresh", afresh,
             b"pool.snap/year10: Left by another run; this pool has run 0 years\n"),
            ("a killed run's", killed,
             b"pool.snap/year21: Left by another run; this pool has run 20 years\n"),
        ]
        for name, happened, message in cases:
            with self.subTest(case=name):
                d = self.tempdir()
                run(["-yrs20", "-snap10", "pool"], d)
                happened(d)
                files = lambda: {n: read(os.path.join(d, n))
                                 for n in ("pool", "pool.log", "pool.runs.jsonl")}
                before = files()
                snaps = {n: read(os.path.join(d, "pool.snap", n))
                         for n in os.listdir(os.path.join(d, "pool.snap"))}
                r = run(["-yrs30", "-snap10", "pool"], d)
                self.assertEqual((r.returncode, r.stderr), (1, message))
                self.assertEqual(files(), before, "nothing written")
                self.assertEqual({n: read(os.path.join(d, "pool.snap", n))
                                  for n in os.listdir(os.path.join(d, "pool.snap"))}, snaps)


if __name__ == "__main__":
    unittest.main()
