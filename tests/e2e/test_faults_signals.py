# Stop signals at the awkward moments: during start-up, while the pool is
# being saved, and a second one in the pause between years. Each run stops
# cleanly with its pool whole and the terminal as it was found.
import os
import signal
import sys
import time

from ptyrun import (DEADLINE, E2ECase, PtyRun, Timeout, has_year, parse_log, patternpool,
                    pooltext, read, savetemps)

STOPS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]


def closely(condition, what, proc):
    """Waits for condition(), looking far more often than wait_until."""
    end = time.monotonic() + DEADLINE
    while not condition():
        if proc.poll() is not None:
            raise AssertionError("quibtty ended (status %s) before %s" % (proc.returncode, what))
        if time.monotonic() > end:
            raise Timeout("timed out waiting for " + what)
        time.sleep(0.0002)


def catches(proc, sig):
    """Whether the process has a handler of its own for sig."""
    try:
        with open("/proc/%d/status" % proc.pid) as f:
            mask = next(int(line.split()[1], 16) for line in f if line.startswith("SigCgt:"))
    except (FileNotFoundError, StopIteration):
        return False
    return bool(mask >> (sig - 1) & 1)


class Signals(E2ECase):
    def prepared(self, old):
        d = self.tempdir()
        pool = os.path.join(d, "pool")
        with open(pool, "wb") as f:
            f.write(old)
        return d, pool, os.stat(pool).st_ino

    def assertCleanStop(self, run, d, args, old, poolsize):
        """Status 0, the closing line, the terminal restored, the pool whole:
        as read when no year was completed."""
        self.assertEqual(run.proc.returncode, 0, run.stderr())
        self.assertEqual(run.stderr(), b"")
        self.assertClosingLine(run.out, "pool")
        self.assertModeRestored(run)
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"], "no temporary file left")
        (header, years), = parse_log(read(os.path.join(d, "pool.log")))
        self.assertEqual(header, args)
        pool = read(os.path.join(d, "pool"))
        if years:
            self.assertPoolLayout(pool, poolsize)
        else:
            self.assertEqual(pool, old, "the pool as read")
        return years, pool

    def test_during_start_up(self):
        # Right after the program starts, before or just after its handlers
        # are in place: either a clean stop, or the signal's own default end
        # with nothing written and the terminal never touched. Once they
        # are in place, only the clean stop.
        old = pooltext(patternpool())
        args = ["-rnd1", "-sle1", "pool"]  # a day pause: year 0 takes seconds
        moments = {
            "at once": lambda run, sig: None,
            "its handler in place": lambda run, sig: closely(lambda: catches(run.proc, sig),
                                                              "its handler", run.proc),
            "its first output": lambda run, sig: run.wait_for(lambda: run.out, "output"),
        }
        outcomes = {"stopped cleanly": 0, "ended by the signal": 0}
        for step in range(30):
            sig = STOPS[step % 3]
            moment = list(moments)[step // 3 % 3]
            with self.subTest(run=step, signal=sig.name, moment=moment):
                d, pool, inode = self.prepared(old)
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                moments[moment](run, sig)
                run.signal(sig)
                run.finish()
                if moment != "at once":
                    self.assertEqual(run.proc.returncode, 0, "a clean stop once it is caught")
                if run.proc.returncode == -sig:
                    outcomes["ended by the signal"] += 1
                    self.assertEqual(os.listdir(d), ["pool"], "no log, no temporary file")
                    self.assertEqual((read(pool), os.stat(pool).st_ino), (old, inode))
                    self.assertEqual(run.out, b"", "nothing on the screen")
                    self.assertModeRestored(run)
                else:
                    outcomes["stopped cleanly"] += 1
                    self.assertCleanStop(run, d, args, old, 24)
        print("\nstart-up, 30 signals:", outcomes, file=sys.stderr)

    def test_while_saving(self):
        # The first signal stops the run; the others come while the new file
        # of 2.7 MB is being written.
        poolsize = 20000
        old = pooltext(patternpool(poolsize))
        args = ["-day1", "-g%d" % poolsize, "-x10", "-y10", "-d10", "pool"]
        cases = [(signal.SIGTERM, [signal.SIGINT]), (signal.SIGINT, [signal.SIGTERM]),
                 (signal.SIGHUP, [signal.SIGHUP]), (signal.SIGTERM, STOPS)]
        in_save = 0
        for first, then in cases:
            with self.subTest(first=first.name, then=[s.name for s in then]):
                d, pool, inode = self.prepared(old)
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                run.wait_for(lambda: os.path.exists(pool + ".log"), "the log")
                run.signal(first)
                run.wait_for(lambda: savetemps(d) or run.proc.poll() is not None, "the save")
                in_save += bool(savetemps(d))
                for sig in then:
                    if run.proc.poll() is None:
                        run.signal(sig)
                run.finish()
                self.assertCleanStop(run, d, args, old, poolsize)
                self.assertNotEqual(os.stat(pool).st_ino, inode, "the file was replaced")
        print("\nsaving: in %d of %d cases the later signals came during the save"
              % (in_save, len(cases)), file=sys.stderr)

    def test_second_signal_in_the_pause(self):
        # Both arrive in the five-second pause after year 0: the pool of that
        # year is saved, just as after one signal.
        def sending(*sigs):
            return lambda run: [run.signal(sig) for sig in sigs]

        pairs = [("SIGINT, SIGINT", sending(signal.SIGINT, signal.SIGINT)),
                 ("SIGTERM, SIGHUP", sending(signal.SIGTERM, signal.SIGHUP)),
                 ("SIGHUP, SIGINT", sending(signal.SIGHUP, signal.SIGINT)),
                 ("^C typed twice", lambda run: run.send(b"\x03\x03"))]
        old = pooltext(patternpool())
        args = ["-rnd1", "-pau5", "pool"]
        pools = set()
        for name, stop in pairs:
            with self.subTest(stop=name):
                d, pool, _ = self.prepared(old)
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                run.wait_for(lambda: has_year(pool + ".log", 0), "year 0")
                stop(run)
                run.finish()
                years, saved = self.assertCleanStop(run, d, args, old, 24)
                self.assertEqual(len(years), 1)
                pools.add(saved)
        self.assertEqual(len(pools), 1, "the same one-year pool every time")
