# quibgfx when its X server goes away, each run on an Xvfb of its own that
# the test kills: status 1 with a message, the gene pool of the last
# completed year saved, the run log whole and the terminal as it was.
import json
import os
import shutil
import signal
import subprocess
import termios
import unittest

from gfx_program import GREEN, POOLSIZE, GfxCase, Run, Xserver, readxwd, wait_until, yearlines
from locate import read
from ptyrun import pooltext


START = pooltext([[(7 * m + 13 * j + m * j) % 100 for j in range(45)] for m in range(POOLSIZE)])


def field_shown(x):
    """Whether the program's window shows the green field: its round runs."""
    try:
        ids = x.tool("xdotool", "search", "--onlyvisible", "--name", "^quibgfx$").split()
        dump = x.tool("xwd", "-silent", "-id", ids[0].decode())
    except (subprocess.CalledProcessError, IndexError):
        return False
    return any(GREEN in row for row in readxwd(dump)[:100])


@unittest.skipUnless(shutil.which("Xvfb"), "needs Xvfb")
class DisplayLost(GfxCase):
    def test_server_killed(self):
        # In the long pause after year 0 (its selection not yet made), and
        # inside year 0's long round: either way the year in progress is
        # not counted, and the pool is saved as the run read it.
        cases = [("in the pause after a year", ["-rnd1", "-pau30"], 1)]
        if shutil.which("xdotool") and shutil.which("xwd"):
            # A 90 s round (300 ms a day): under a full machine the window
            # can take a while to be seen, and the round must still be on.
            cases.append(("inside a round", ["-rnd1", "-sle30"], 0))
        for name, args, years in cases:
            for sig in (signal.SIGKILL, signal.SIGTERM):
                with self.subTest(case=name, server_gets=sig.name):
                    self.lost(args + ["pool"], years, sig)

    def lost(self, args, years, sig):
        x = Xserver()
        self.addCleanup(x.stop)
        d = self.tempdir()
        with open(os.path.join(d, "pool"), "wb") as f:
            f.write(START)
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, slave)
        before = termios.tcgetattr(slave)
        run = Run(args, d, x.env(), stdin=slave)
        self.addCleanup(run.kill)
        log = os.path.join(d, "pool.log")
        if years:
            wait_until(lambda: len(yearlines(log)) >= years, "year %d" % (years - 1), run.proc)
        else:
            wait_until(lambda: field_shown(x), "the field", run.proc, deadline=60)
        x.proc.send_signal(sig)

        self.assertEqual(run.finish(), 1)
        self.assertEqual(run.stderr, b"Lost the connection to the display.\n")
        self.assertEqual(run.stdout, b"Gene pool written to pool.\n")
        self.assertEqual(read(os.path.join(d, "pool")), START, "the pool the year began with")
        lines = read(log).decode().splitlines(True)
        self.assertEqual(lines[0], "new run, options: " + " ".join(args) + "\n")
        self.assertEqual(len(lines), 1 + years)
        for n, line in enumerate(lines[1:]):
            self.assertRegex(line, r"^year %-4d top \d+ +avg \d+ +perc \d+ *\n$" % n)
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])
        # The year whose table was up is not done: its pool is not the one saved.
        record = json.loads(read(os.path.join(d, "pool.runs.jsonl")))
        self.assertEqual([record["program"], record["end"], record["exit_status"],
                          record["years_completed"]], ["quibgfx", "display lost", 1, 0])
        self.assertEqual(termios.tcgetattr(slave), before)


if __name__ == "__main__":
    unittest.main()
