# One seeded run from no gene pool file, stopped by a key in the pause
# after its first year: the closing line, the files it leaves, the terminal
# it gives back and the screen it drew.
import os
import re
import termios

from ptyrun import (CLEAR, HIDE, SHOW, E2ECase, PtyRun,
                    golden, has_year, read, tempdir)

NAME = "pool.txt"
ARGS = ["-rnd1", "-pau2", NAME]  # the key lands in the two-second pause


class SeededRun(E2ECase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempdir(cls.addClassCleanup)
        log = os.path.join(cls.dir, NAME + ".log")
        run = PtyRun(ARGS, cls.dir)
        try:
            run.wait_for(lambda: has_year(log, 0), "the log line of year 0")
            cls.running = run.mode()
            run.send(b"k")
            cls.status = run.finish()
        finally:
            run.kill()
        cls.quib = run
        cls.out = bytes(run.out)
        cls.log = read(log).decode()
        cls.pool = read(os.path.join(cls.dir, NAME))

    def logged_year(self):
        m = re.fullmatch(r"year 0 +top (\d+) +avg (\d+) +perc (\d+) *\n",
                         self.log.splitlines(True)[1])
        self.assertTrue(m, self.log)
        return [int(v) for v in m.groups()]

    def test_status_and_closing_line(self):
        self.assertEqual(self.status, 0)
        self.assertEqual(self.quib.stderr(), b"")
        self.assertClosingLine(self.out, NAME)

    def test_gene_pool_file(self):
        self.assertPoolLayout(self.pool)
        self.assertEqual(sorted(os.listdir(self.dir)), [NAME, NAME + ".log", NAME + ".runs.jsonl"], "no temporary left")

    def test_pool_matches_golden_after_one_year(self):
        self.assertEqual(self.pool, golden("seed1-after1.pool"))

    def test_log_has_header_and_one_year(self):
        lines = self.log.splitlines(True)
        self.assertEqual(lines[0], "new run, options: " + " ".join(ARGS) + "\n")
        self.assertEqual(len(lines), 2, self.log)
        top, avg, perc = self.logged_year()
        self.assertEqual(lines[1], "year %-4d top %-4d avg %-4d perc %-3d\n" % (0, top, avg, perc))

    def test_key_is_not_left_for_the_shell(self):
        self.assertEqual(self.quib.pending, b"")
        self.assertNotIn(b"k", self.out, "the key was echoed")

    def test_terminal_mode(self):
        lflag = self.running[3]
        self.assertFalse(lflag & termios.ICANON, "canonical mode while running")
        self.assertFalse(lflag & termios.ECHO, "echo while running")
        self.assertTrue(lflag & termios.ISIG, "^C must still interrupt")
        self.assertModeRestored(self.quib)

    def test_cursor_hidden_while_running(self):
        self.assertEqual(self.out.count(HIDE), 1)
        self.assertEqual(self.out.count(SHOW), 1)
        self.assertLess(self.out.find(HIDE), self.out.find(CLEAR))
        self.assertGreater(self.out.find(SHOW), self.out.rfind(b"Average score is"))
