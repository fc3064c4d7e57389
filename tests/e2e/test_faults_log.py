# One run log shared by several runs of the same gene pool file: each run
# appends its header and year lines and leaves every earlier byte as it was.
import os
import signal

from ptyrun import E2ECase, PtyRun, parse_log, read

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
