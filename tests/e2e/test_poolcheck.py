# The gene pool file is checked before anything is written: a pool that
# could not be saved at the end, or a file that is no gene pool at all,
# ends the program at once with one line on stderr and status 1, no log,
# nothing on the screen and the file as it was.
import os
import subprocess

from ptyrun import E2ECase, PtyRun, read, tempdir


def mkdir(d, name):
    os.mkdir(os.path.join(d, name))


def write(name, data, mode=None):
    def prepare(d):
        path = os.path.join(d, name)
        with open(path, "wb") as f:
            f.write(data)
        if mode is not None:
            os.chmod(path, mode)
    return prepare


def readonly_folder(test):
    """A folder in which no file can be made: a read-only tmpfs for root,
    whom permissions don't stop, else one without write permission."""
    def prepare(d):
        ro = os.path.join(d, "ro")
        os.mkdir(ro)
        if os.geteuid() != 0:
            os.chmod(ro, 0o555)
            test.addCleanup(os.chmod, ro, 0o755)
            return
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "ro,size=64k", "tmpfs", ro],
                              capture_output=True, timeout=30)
        if done.returncode != 0:
            test.skipTest("cannot mount a read-only tmpfs")
        test.addCleanup(subprocess.run, ["umount", ro], timeout=30)
    return prepare


def snapshot(d):
    """Every file and folder under d with its contents (None for a folder)."""
    found = {}
    for root, dirs, files in os.walk(d):
        for name in dirs:
            found[os.path.relpath(os.path.join(root, name), d)] = None
        for name in files:
            found[os.path.relpath(os.path.join(root, name), d)] = read(os.path.join(root, name))
    return found


NOTES = b"Shopping:\n  eggs 12\n  milk 2\n"

# (case, arguments, prepare the folder, message)
REFUSED = [
    ("name is a folder", ["-pau0", "d"], lambda d: mkdir(d, "d"), b"d: Is a directory\n"),
    ("name is a folder, no log", ["-log0", "d"], lambda d: mkdir(d, "d"), b"d: Is a directory\n"),
    ("folder missing", ["sub/pool"], None, b"sub/pool: No such file or directory\n"),
    ("read-only file", ["pool"], write("pool", b"12 34\n", 0o444), b"pool: Permission denied\n"),
    ("text file", ["notes.txt"], write("notes.txt", NOTES), b"notes.txt: Not a gene pool file\n"),
    ("text after blanks", ["-log0", "n"], write("n", b"\n\t  x 1 2\n"), b"n: Not a gene pool file\n"),
    ("a sign alone", ["n"], write("n", b"- 12\n"), b"n: Not a gene pool file\n"),
    ("binary file", ["n"], write("n", b"\x7fELF\x02\x01\x01\0"), b"n: Not a gene pool file\n"),
]


class RefusedAtStart(E2ECase):
    def test_refused(self):
        cases = REFUSED + [("folder can't be written", ["ro/pool"], readonly_folder(self),
                            None)]
        for name, args, prepare, message in cases:
            with self.subTest(case=name):
                d = tempdir(self.addCleanup)
                if prepare:
                    prepare(d)
                before = snapshot(d)
                run = PtyRun(args, d)
                self.addCleanup(run.kill)
                self.assertEqual(run.finish(), 1)
                if message is None:  # the reason depends on who runs the test
                    self.assertIn(run.stderr(), (b"ro/pool: Read-only file system\n",
                                                 b"ro/pool: Permission denied\n"))
                else:
                    self.assertEqual(run.stderr(), message)
                self.assertEqual(run.out, b"", "nothing on the screen")
                self.assertEqual(snapshot(d), before, "no log, no temporary file, nothing changed")
                self.assertModeRestored(run)

    def test_log_checked_after_the_pool(self):
        d = tempdir(self.addCleanup)
        mkdir(d, "x.log")
        run = PtyRun(["x"], d)
        self.addCleanup(run.kill)
        self.assertEqual(run.finish(), 1)
        self.assertEqual(run.stderr(), b"Error opening logfile x.log.\n")
        self.assertEqual(sorted(os.listdir(d)), ["x.log"], "the pool check left nothing")


class AcceptedAtStart(E2ECase):
    def test_short_or_damaged_pools_are_read(self):
        # Some values, then the end or something unreadable: read as far as
        # it goes and replaced by a whole pool at the stop.
        for name, data in (("empty", b""), ("blanks only", b" \n\n"), ("short", b"12 34 56"),
                           ("damaged", b"07 99 x 1 2\n"), ("signed", b"+5 -3\n")):
            with self.subTest(file=name):
                d = tempdir(self.addCleanup)
                write("pool", data)(d)
                run = PtyRun(["pool"], d, typeahead=b"q")
                self.addCleanup(run.kill)
                self.assertEqual(run.finish(), 0, run.stderr())
                self.assertEqual(run.stderr(), b"")
                pool = read(os.path.join(d, "pool"))
                self.assertPoolLayout(pool)
                if name == "damaged":
                    self.assertTrue(pool.startswith(b"07 99 "), pool[:20])
