# One run log shared by several runs of the same gene pool file: each run
# appends its header and year lines and leaves every earlier byte as it was;
# a log the disk cut off is reported, and the next header starts a line.
import os
import resource
import signal
import subprocess

from ptyrun import E2ECase, PtyRun, parse_log, read
from test_faults_disk import mount_tmpfs
from test_quibrun import QUIBRUN

# (arguments, years to wait for, how to stop, status)
RUNS = [
    (["-rnd1", "-pau0", "pool"], 3, lambda run: run.signal(signal.SIGTERM), 0),
    (["-rnd2", "-pau1", "-g6", "pool"], 1, lambda run: run.send(b"k"), 0),
    (["-sy23", "pool"], 0, None, 1),  # the screen check fails after the log is opened
    (["-pau1", "pool"], 2, lambda run: run.signal(signal.SIGINT), 0),
]


def years_since(log, before):
    new = (read(log) or b"")[len(before):]
    return sum(line.startswith(b"year ") for line in new.split(b"\n"))


class GrowingLog(E2ECase):
    def test_runs_append(self):
        d = self.tempdir()
        log = os.path.join(d, "pool.log")
        before = b""
        runs = []
        for args, years, stop, status in RUNS:
            with self.subTest(args=" ".join(args)):
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                if stop:
                    run.wait_for(lambda: years_since(log, before) >= years, "%d years" % years)
                    stop(run)
                self.assertEqual(run.finish(), status, run.stderr())
                self.assertModeRestored(run)
                after = read(log)
                self.assertTrue(after.startswith(before), "every earlier byte kept")
                parsed = parse_log(after)
                self.assertEqual(parsed[:-1], runs, "the earlier runs as they were")
                header, logged = parsed[-1]
                self.assertEqual(header, args, "one new header")
                self.assertGreaterEqual(len(logged), years)
                if not stop:
                    self.assertEqual(logged, [], "no year")
                runs.append(parsed[-1])
                before = after
        self.assertEqual(len(runs), len(RUNS))


class LogWriteErrors(E2ECase):
    def test_a_full_disk_is_reported_and_the_pool_saved(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        mnt = mount_tmpfs(self, "size=64k")
        d = self.tempdir()
        # The log lives on the small file system, behind a link of our own;
        # the page it has takes a few more lines, then the disk is full.
        log = os.path.join(mnt, "log")
        earlier = b"new run, options: -x40\n" + b"year 0    top 40   avg 20   perc 50 \n" * 100
        with open(log, "wb") as f:
            f.write(earlier)
        os.symlink(log, os.path.join(d, "pool.log"))
        st = os.statvfs(mnt)
        with open(os.path.join(mnt, "filler"), "wb") as f:
            f.write(b"\0" * (st.f_bavail * st.f_frsize))
        r = subprocess.run([QUIBRUN, "-rnd1", "-yrs200", "pool"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertEqual(r.stderr, b"Error writing logfile pool.log: No space left on device.\n")
        self.assertEqual(r.stdout, b"Gene pool written to pool.\n")
        self.assertPoolLayout(read(os.path.join(d, "pool")))
        cut = read(log)
        self.assertTrue(cut.startswith(earlier))
        self.assertFalse(cut.endswith(b"\n"), "the disk filled up inside a line")

        # With room again, the next run starts its header on a line of its own.
        os.remove(os.path.join(mnt, "filler"))
        r = subprocess.run([QUIBRUN, "-rnd2", "-yrs1", "pool"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertTrue(read(log).startswith(cut + b"\nnew run, options: -rnd2 -yrs1 pool\nyear 0 "))

    def test_a_header_that_cannot_be_written_ends_the_start(self):
        # Writes past the file size limit fail as on a full disk.
        d = self.tempdir()
        log = os.path.join(d, "pool.log")
        with open(log, "wb") as f:
            f.write(b"x" * 2048)

        def small():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))
        r = subprocess.run([QUIBRUN, "-rnd1", "-yrs5", "pool"], cwd=d, preexec_fn=small,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"Error writing logfile pool.log: File too large.\n"))
        self.assertEqual(sorted(os.listdir(d)), ["pool.log", "pool.runs.jsonl"], "no year, no pool")
