# One seeded run from no gene pool file, stopped by a key in the pause
# after its first year: the closing line, the files it leaves, the terminal
# it gives back and the screen it drew.
import os
import re
import termios

from ptyrun import (BOLD, CLEAR, HIDE, NORMAL, POOLSIZE, SHOW, E2ECase, PtyRun, at,
                    goldenfile, has_year, read, tempdir)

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
        self.assertEqual(sorted(os.listdir(self.dir)), [NAME, NAME + ".log"], "no temporary left")

    def test_pool_matches_golden_after_one_year(self):
        golden = goldenfile("seed1-after1.pool")
        if golden is None:
            self.skipTest("no golden seed1-after1.pool yet")
        self.assertEqual(self.pool, golden)

    def test_log_has_header_and_one_year(self):
        lines = self.log.splitlines(True)
        self.assertEqual(lines[0], "new run, options: " + " ".join(ARGS) + "\n")
        self.assertEqual(len(lines), 2, self.log)
        top, avg, perc = self.logged_year()
        self.assertEqual(lines[1], "year %-4d top %-4d avg %-4d perc %-3d\n" % (0, top, avg, perc))

    def test_key_is_left_for_the_shell(self):
        self.assertEqual(self.quib.pending, b"k")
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

    def test_first_picture(self):
        # A full window of food, the 16 snails of the start grid that fit
        # into 22 rows, then the title row.
        field = b"".join(at(r, 1) + b"+" * 80 for r in range(1, 23))
        snails = b"".join(re.escape(at(row, col) + BOLD) + b"([A-X])" + re.escape(NORMAL)
                          for row in (6, 16) for col in range(6, 80, 10))
        title = at(23, 1) + b"Year: 0  Month: 0  Offset: 0  " + at(23, 41) + b"Day: 00"
        m = re.compile(re.escape(CLEAR) + b"(?:\x1b\\[H)?" + re.escape(field) + snails
                       + re.escape(title)).search(self.out)
        self.assertTrue(m, "first picture not found in %r" % self.out[:2500])
        self.assertEqual(m.start(), self.out.find(CLEAR), "the first clear starts it")
        self.assertEqual(len(set(m.groups())), 16, "each snail has its own letter")

    def test_every_snail_is_bold(self):
        letters = re.findall(re.escape(BOLD) + b"[A-X]" + re.escape(NORMAL), self.out)
        self.assertEqual(len(letters), self.out.count(BOLD))

    def test_day_counter(self):
        days = [int(d) for d in re.findall(re.escape(at(23, 41)) + b"Day: (\\d+) ", self.out)]
        self.assertEqual(days, list(range(0, 301, 10)), "3 * 10 * 10 + 1 days, shown every tenth")

    def test_score_table(self):
        row = re.compile(b"\x1b\\[(\\d+);26H(  ( {0,3}\\d+)\\. gene ( {0,2}\\d+)  scores "
                         b"( {0,3}\\d+)  \\((\\d)\\)  )")
        rows = [m.groups() for m in row.finditer(self.out)]
        self.assertEqual([int(r[0]) for r in rows], list(range(1, 21)), "rows 1 to 20, once")
        self.assertEqual([int(r[2]) for r in rows], list(range(20)), "ranks from 0")
        self.assertTrue(all(len(r[2]) == 4 and len(r[3]) == 3 and len(r[4]) == 4 for r in rows))
        marks = [int(r[5]) for r in rows]
        self.assertEqual(marks, [2] * 8 + [1] * 8 + [0] * 4)
        members = [int(r[3]) for r in rows]
        self.assertEqual(len(set(members)), 20)
        self.assertTrue(all(0 <= n < POOLSIZE for n in members))
        scores = [int(r[4]) for r in rows]
        self.assertEqual(scores, sorted(scores, reverse=True))
        self.assertNotIn(at(21, 26), self.out)

        top, avg, perc = self.logged_year()
        self.assertEqual(scores[0], top)
        average = at(22, 26) + b"    Average score is %d  (%d%%)  " % (avg, perc)
        self.assertIn(average, self.out)
        self.assertGreater(self.out.find(average), self.out.find(at(20, 26)))
