# One run per gene pool: while a run holds its pool, a second one on the
# same file (by any name) is refused at the start and writes nothing; a run
# that was killed leaves nothing that blocks the next.
import os
import signal
import subprocess
import unittest

from locate import find_binary, read
from ptyrun import childenv, tempdir
from test_quibrun import DEADLINE, start, wait_until, yearlines

PROGRAMS = {"quibtty": find_binary("QUIBTTY", "quibtty", ("build-e2e", "build")),
            "quibrun": find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))}
if os.environ.get("QUIBGFX"):
    PROGRAMS["quibgfx"] = os.environ["QUIBGFX"]


def second(program, args, cwd):
    env = childenv()
    env.pop("DISPLAY", None)  # refused before any window could open
    return subprocess.run([PROGRAMS[program]] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE, env=env)


class OneRunPerPool(unittest.TestCase):
    def first_run(self, d):
        r = second("quibrun", ["-rnd1", "-yrs1", "-log0", "pool"], d)
        self.assertEqual(r.returncode, 0, r.stderr)
        proc = start(["-rnd1", "-yrs0", "pool"], d)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        log = os.path.join(d, "pool.log")
        wait_until(lambda: len(yearlines(log)) >= 1, "a year", proc)
        return proc

    def test_a_second_run_is_refused(self):
        d = tempdir(self.addCleanup)
        os.mkdir(os.path.join(d, "sub"))
        os.symlink("../pool", os.path.join(d, "sub", "link"))
        first = self.first_run(d)
        names = [("pool", d), ("./pool", d), (os.path.join(d, "pool"), "/"),
                 ("link", os.path.join(d, "sub"))]
        for program in PROGRAMS:
            for name, cwd in names:
                with self.subTest(program=program, name=name):
                    log = read(os.path.join(d, "pool.log"))
                    args = ["-rnd2", name] + (["-yrs1"] if program == "quibrun" else [])
                    r = second(program, args, cwd)
                    self.assertEqual((r.returncode, r.stdout, r.stderr),
                                     (1, b"", b"%s: In use by another run (process %d)\n"
                                      % (name.encode(), first.pid)))
                    # The first run's log goes on; nothing of the second is in it.
                    self.assertNotIn(b"-rnd2", read(os.path.join(d, "pool.log")))
                    self.assertTrue(read(os.path.join(d, "pool.log")).startswith(log))
        first.send_signal(signal.SIGTERM)
        out, err = first.communicate(timeout=DEADLINE)
        self.assertEqual((first.returncode, out, err), (0, b"Gene pool written to pool.\n", b""))
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl", "sub"],
                         "the lock is gone with its run")

    def test_a_killed_run_does_not_block_the_next(self):
        d = tempdir(self.addCleanup)
        first = self.first_run(d)
        first.send_signal(signal.SIGKILL)
        first.wait(timeout=DEADLINE)
        r = second("quibrun", ["-rnd1", "-yrs2", "pool"], d)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])

    def test_other_pools_in_the_folder_run_side_by_side(self):
        d = tempdir(self.addCleanup)
        first = self.first_run(d)
        r = second("quibrun", ["-rnd1", "-yrs2", "pool2"], d)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        first.send_signal(signal.SIGTERM)
        first.communicate(timeout=DEADLINE)
        self.assertEqual(first.returncode, 0)
