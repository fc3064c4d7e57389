# How a run ended, as the sweeps' report and summary tell it: from the run's
# record where it has the run's line, whatever the status file and the log
# say; from those where it has none. Real runs whose status the sweep never
# noted (a task's script ended before it could), then a table of folders
# whose record, status and log disagree.
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from sweepcheck import SCRIPTS, quibrun, read, runningquibrun, script, stopquibruns, yearsdone
from test_sweep_summary import table

sys.path.insert(0, SCRIPTS)
import quiblog  # noqa: E402


def folderrun(folder, **how):
    """quibrun run in a prepared run folder as the folder's args say, by
    hand: no status file is made."""
    argv = read(os.path.join(folder, "args")).split(b"\0")[:-1]
    return subprocess.Popen(argv, cwd=folder, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **how)


class RecordedRuns(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="verdicts-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.addCleanup(stopquibruns, self.tmp)
        self.out = os.path.join(self.tmp, "out")

    def test_runs_without_a_status_are_told_by_their_record(self):
        # rnd1 as the sweep runs it; rnd2 to its end and rnd3 until a signal
        # stops it, both with no status noted, as when Slurm ended a task's
        # script after its run. rnd4 never started.
        years = 100000000
        for args in (["-y", "3", "1", "2"], ["-y", str(years), "3", "4"]):
            prepared = script("sweep-parallel", "--prepare", "--quibrun", quibrun(), "-o",
                              self.out, *args)
            self.assertEqual(prepared.returncode, 0, prepared.stderr)
        folder = {n: os.path.join(self.out, "rnd%d" % n) for n in (1, 2, 3, 4)}
        one = script("sweep-parallel", "--run-one", folder[1])
        self.assertEqual((one.returncode, one.stdout), (0, "done    rnd1\n"), one.stderr)
        self.assertEqual(folderrun(folder[2]).wait(timeout=120), 0)
        stopped = folderrun(folder[3])
        self.addCleanup(stopped.kill)
        runningquibrun(folder[3])
        stopped.send_signal(signal.SIGTERM)
        self.assertEqual(stopped.wait(timeout=60), 128 + signal.SIGTERM)
        k = yearsdone(folder[3])
        for n in (2, 3):
            self.assertFalse(os.path.exists(os.path.join(folder[n], "status")))

        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 1)
        self.assertEqual(report.stderr, "2 of 4 runs failed or were stopped (a failed run's err "
                         "file says why):\n  %s/rnd3 (stopped after %d of %d years, status 143)\n"
                         "  %s/rnd4 (status none)\n" % (self.out, k, years, self.out))
        summary = script("sweep-summary", self.out)
        self.assertEqual((summary.returncode, summary.stderr), (0, ""))
        self.assertEqual([(r["run"], r["status"], r["exit_status"], r["years_completed"])
                          for r in table(self.out)],
                         [("rnd1", "done", "0", "3"), ("rnd2", "done", "0", "3"),
                          ("rnd3", "stopped", "143", str(k)), ("rnd4", "pending", "", "")])


def recordline(end, years, status, requested=5, **more):
    return json.dumps({"years_requested": requested, "years_completed": years, "end": end,
                       "exit_status": status, **more}) + "\n"


def log(*runs):
    """A log of runs of so many years each."""
    return "".join("new run, options: -rnd1 -yrs5 pool\n" +
                   "".join("year %-4d top 9    avg 4    perc 3  \n" % y for y in range(n))
                   for n in runs)


# A folder's record, status file and log, and the verdict on it.
CASES = [
    # The record's line decides, whatever the status and log say.
    ("done, status and log say nothing", recordline("years", 5, 0), None, None,
     ("done", None, 0)),
    ("done, the log lost lines", recordline("years", 5, 0), "0", log(2), ("done", None, 0)),
    ("stopped by a signal", recordline("signal", 2, 143, signal="SIGTERM"), "0", log(5),
     ("stopped", "stopped after 2 of 5 years, status 143", 143)),
    ("stopped by a key", recordline("key", 3, 0), "0", log(3),
     ("stopped", "stopped after 3 of 5 years, status 0", 0)),
    ("stopped without years to reach", recordline("signal", 3, 0, requested=None), "0", log(3),
     ("done", None, 0)),
    ("failed after its years", recordline("error", 5, 1, error="pool not saved"), "0", log(5),
     ("failed", "status 1", 1)),
    ("display lost", recordline("display lost", 1, 1), None, log(1), ("failed", "status 1", 1)),
    ("an earlier run's line, then this one's", recordline("signal", 1, 130) +
     recordline("years", 5, 0), "0", log(1, 5), ("done", None, 0)),
    # Without a line for the log's last run, the status and the log decide.
    ("no record", None, "0", log(5), ("done", None, 0)),
    ("no record, log short", None, "0", log(2),
     ("stopped", "stopped after 2 of 5 years, status 0", 0)),
    ("no record, signalled", None, "130", log(3),
     ("stopped", "stopped after 3 of 5 years, status 130", 130)),
    ("no record, no log", None, "0", None, ("failed", "status 0 but no pool.log", 0)),
    ("no record, failed", None, "1", None, ("failed", "status 1", 1)),
    ("no record, not ended", None, None, log(2), ("pending", "status none", None)),
    ("no record, status half written", None, "", log(2), ("pending", "status none", None)),
    ("the line a full disk cut off", recordline("years", 5, 0)[:30], "1", log(5),
     ("failed", "status 1", 1)),
    ("a line that says no end", json.dumps({"end": "years", "exit_status": 0}) + "\n", "143",
     log(2), ("stopped", "stopped after 2 of 5 years, status 143", 143)),
    ("started again and going", recordline("years", 5, 0), None, log(5, 1),
     ("pending", "status none", None)),
]


class Verdicts(unittest.TestCase):
    def test_record_before_status_and_log(self):
        with tempfile.TemporaryDirectory() as outdir:
            names = []
            for i, (what, record, status, text, _) in enumerate(CASES):
                folder = os.path.join(outdir, "run%d" % i)
                os.makedirs(folder)
                names.append(os.path.basename(folder))
                with open(os.path.join(folder, "args"), "wb") as f:
                    f.write(b"quibrun\0-rnd1\0-yrs5\0pool\0")
                for name, content in (("pool.runs.jsonl", record), ("status", status),
                                      ("pool.log", text)):
                    if content is not None:
                        with open(os.path.join(folder, name), "w") as f:
                            f.write(content)
            with open(os.path.join(outdir, "runs"), "w") as f:
                f.write("".join(n + "\n" for n in names))

            report = script("sweep-parallel", "--report", outdir)
            summary = script("sweep-summary", outdir)
            self.assertEqual((summary.returncode, summary.stderr), (0, ""))
            rows = table(outdir)
            for i, (what, _, _, _, verdict) in enumerate(CASES):
                with self.subTest(what):
                    folder = os.path.join(outdir, names[i])
                    self.assertEqual(quiblog.verdict(folder), verdict)
                    state, why, status = verdict
                    self.assertEqual((rows[i]["status"], rows[i]["exit_status"]),
                                     (state, "" if status is None else str(status)))
                    if why:
                        self.assertIn("  %s (%s)\n" % (folder, why), report.stderr)
                    else:
                        self.assertNotIn(folder + " (", report.stderr)


if __name__ == "__main__":
    unittest.main()
