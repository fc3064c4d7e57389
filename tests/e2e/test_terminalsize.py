# The window is checked against the terminal's real size: a terminal too
# small for it ends the run before anything is drawn, and the message names
# the size the terminal has. The layout is 80 by 24 at most, so a larger
# terminal changes nothing.
import os

from ptyrun import E2ECase, PtyRun, read

# (terminal columns and rows, options, message or None when it runs)
CASES = [
    ((60, 20), [], b"The terminal must at least be 80x24!!\n(It is now 60x20.)\n"),
    ((79, 24), [], b"The terminal must at least be 80x24!!\n(It is now 79x24.)\n"),
    ((80, 23), [], b"The terminal must at least be 80x24!!\n(It is now 80x23.)\n"),
    ((60, 20), ["-sx61", "-sy18"], b"The terminal must at least be 61x20!!\n(It is now 60x20.)\n"),
    ((132, 50), ["-sy23"], b"The terminal must at least be 80x25!!\n(It is now 80x24.)\n"),
    ((132, 50), ["-sx81"], b"The terminal must at least be 81x24!!\n(It is now 80x24.)\n"),
    ((60, 20), ["-sx60", "-sy18"], None),
    ((80, 24), [], None),
    ((132, 50), [], None),
]


class TerminalSize(E2ECase):
    def test_window_against_the_terminal(self):
        for size, args, message in CASES:
            with self.subTest(terminal="%dx%d" % size, args=" ".join(args)):
                d = self.tempdir()
                run = PtyRun(args + ["pool"], d, winsize=size)
                self.addCleanup(run.kill)
                if not message:
                    # A key once the field is shown stops a run that starts.
                    run.wait_for_output(b"Year: 0")
                    run.send(b"q")
                status = run.finish()
                log = read(os.path.join(d, "pool.log"))
                header = b"new run, options: %s\n" % " ".join(args + ["pool"]).encode()
                self.assertTrue(log.startswith(header), log)
                if message:
                    self.assertEqual(log, header, "no year ran")
                    self.assertEqual(status, 1)
                    self.assertEqual(run.stderr(), message)
                    self.assertEqual(run.out, b"", "nothing drawn")
                    self.assertIsNone(read(os.path.join(d, "pool")))
                else:
                    self.assertEqual(status, 0, run.stderr())
                    self.assertClosingLine(run.out, "pool")
                    self.assertPoolLayout(read(os.path.join(d, "pool")))
