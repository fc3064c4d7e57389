# SIGINT, SIGTERM, SIGHUP and a typed ^C stop a run as a key does: the
# pool of the last completed year is saved, the closing line follows and
# the status is 0, whether the signal comes in a round or between years.
import os
import signal

from ptyrun import E2ECase, PtyRun, golden, has_year, patternpool, pooltext, read, yearlines

STOPS = [
    ("SIGINT", lambda run: run.signal(signal.SIGINT)),
    ("SIGTERM", lambda run: run.signal(signal.SIGTERM)),
    ("SIGHUP", lambda run: run.signal(signal.SIGHUP)),
    ("typed ^C", lambda run: run.send(b"\x03")),  # ISIG stays on, so the terminal sends SIGINT
]

TITLE = b"Year: 0  Month: 0  Offset: 0"


class Signals(E2ECase):
    def stopped(self, args, ready, stop, start=None):
        d = self.tempdir()
        if start is not None:
            with open(os.path.join(d, "pool"), "wb") as f:
                f.write(start)
        run = PtyRun(args + ["pool"], d)
        self.addCleanup(run.kill)
        ready(run, os.path.join(d, "pool.log"))
        stop(run)
        status = run.finish()
        self.assertEqual(status, 0, run.stderr())
        self.assertEqual(run.stderr(), b"")
        self.assertClosingLine(run.out, "pool")
        return run, d

    def test_between_years(self):
        pools = []
        for name, stop in STOPS:
            with self.subTest(stop=name):
                # The long pause is cut short by the signal.
                run, d = self.stopped(["-rnd1", "-pau5"],
                                      lambda r, log: r.wait_for(lambda: has_year(log, 0), "year 0"),
                                      stop)
                self.assertEqual(len(yearlines(os.path.join(d, "pool.log"))), 1)
                pool = read(os.path.join(d, "pool"))
                self.assertPoolLayout(pool)
                pools.append(pool)
        self.assertEqual(len(set(pools)), 1, "every stop saves the same one-year pool")
        self.assertEqual(pools[0], golden("seed1-after1.pool"))

    def test_in_a_round(self):
        start = pooltext(patternpool())
        for name, stop in STOPS:
            with self.subTest(stop=name):
                # A 20 ms pause every day makes year 0's round last seconds.
                run, d = self.stopped(["-rnd1", "-sle2"],
                                      lambda r, log: r.wait_for_output(TITLE), stop, start)
                self.assertEqual(read(os.path.join(d, "pool.log")),
                                 b"new run, options: -rnd1 -sle2 pool\n", "no year completed")
                self.assertEqual(read(os.path.join(d, "pool")), start, "the pool as read")
                self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])
