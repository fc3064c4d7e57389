# The command line of the real program: every error ends it with its exact
# message on stderr and status 1, before anything is drawn and without a
# gene pool file; the help text goes to stdout with status 0.
import json
import os
import subprocess

from ptyrun import QUIBTTY, E2ECase, PtyRun, read

ERRORS = [
    (["-q"], b" Unknown option -q\n"),
    (["-help"], b" Unknown option -help\n"),
    (["-el4"], b" Unknown option -el4\n"),
    (["-q", "-h"], b" Unknown option -q\n"),
    (["-x"], b" Option x: need an integer\n"),
    (["-h0"], b" Option h0: need an integer\n"),
    (["-xabc"], b" Option x: `abc' is not an integer\n"),
    (["-da5"], b" Option d: `a5' is not an integer\n"),
    (["-g2"], b" Value too low in option -g2\n"),
    (["-x-5"], b" Value too low in option -x-5\n"),
    (["-rnd-1"], b" Value too low in option -rnd-1\n"),
    (["-x-99999"], b" Value too low in option -x-99999\n"),
    (["-ms101"], b" Value too high in option -ms101\n"),
    (["-x99999"], b" Value too high in option -x99999\n"),
    (["-g32768"], b" Value too high in option -g32768\n"),
    (["one", "two"], b" Need only one Filename.\n"),
    (["-x85"], b" Error: -x needs to be a multiple of -d.\n"),
    (["-x85", "-y35"], b" Error: -x needs to be a multiple of -d.\n"),
    (["-y35"], b" Error: -y needs to be a multiple of -d.\n"),
    (["-d7", "-x70"], b" Error: -y needs to be a multiple of -d.\n"),
    # The screen is checked after the log is opened: the header stays, and
    # the record says how the run ended.
    (["-sy23"], b"The terminal must at least be 80x25!!\n(It is now 80x24.)\n",
     {"genepool.log": b"new run, options: -sy23\n", "genepool.runs.jsonl": ("error", 1)}),
    (["-sx81", "p"], b"The terminal must at least be 81x24!!\n(It is now 80x24.)\n",
     {"p.log": b"new run, options: -sx81 p\n", "p.runs.jsonl": ("error", 1)}),
    # A pool that can't be saved is refused before the log is opened.
    (["nodir/x"], b"nodir/x: No such file or directory\n"),
]


def written(path):
    """A file's bytes; of a run record, how its one line says the run ended."""
    if not path.endswith(".runs.jsonl"):
        return read(path)
    record, = [json.loads(line) for line in read(path).splitlines()]
    return record["end"], record["exit_status"]


class CommandLine(E2ECase):
    def test_errors(self):
        for args, message, *files in ERRORS:
            files = files[0] if files else {}
            with self.subTest(args=" ".join(args)):
                d = self.tempdir()
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                self.assertEqual(run.finish(), 1)
                self.assertEqual(run.stderr(), message)
                self.assertEqual(run.out, b"", "nothing on the screen")
                self.assertEqual({name: written(os.path.join(d, name)) for name in os.listdir(d)},
                                 files, "no gene pool file; a log only once it was opened")

    def test_help(self):
        x_line = b" -x   : X dimension of playfield (must be multiple of -d) (%d).\n"
        for args, xsize in ((["-h"], 80), (["-?"], 80), (["-x40", "-h"], 40),
                            (["-h", "-x40", "-q"], 80)):
            with self.subTest(args=" ".join(args)):
                d = self.tempdir()
                done = subprocess.run([QUIBTTY] + args, cwd=d, stdin=subprocess.DEVNULL,
                                      capture_output=True, timeout=30)
                self.assertEqual(done.returncode, 0)
                self.assertEqual(done.stderr, b"")
                out = done.stdout
                self.assertTrue(out.startswith(b"Usage: %s [options] [filename]\n"
                                               % QUIBTTY.encode()), out[:200])
                self.assertTrue(out.endswith(b"\n -h or -? for help\n"), out[-200:])
                self.assertIn(x_line % xsize, out)
                self.assertIn(b" -rnd : Random number seed.\n", out)
                self.assertNotIn(b" -el ", out)
                self.assertEqual(os.listdir(d), [], "help writes no file")
