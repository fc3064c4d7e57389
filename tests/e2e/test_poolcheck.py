# The gene pool file is checked before anything is written: a pool that
# could not be saved at the end, or a file that is no gene pool at all,
# ends the program at once with one line on stderr and status 1, no log,
# nothing on the screen and the file as it was.
import os
import subprocess

from ptyrun import E2ECase, PtyRun, patternpool, pooltext, read, tempdir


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
        self.assertEqual(run.stderr(), b"Error opening logfile x.log: Is a directory.\n")
        self.assertEqual(sorted(os.listdir(d)), ["x.log", "x.runs.jsonl"], "the pool check left nothing")


class AcceptedAtStart(E2ECase):
    def test_short_or_damaged_pools_are_read(self):
        # Some values, then the end or something unreadable: read as far as
        # it goes and replaced by a whole pool at the stop.
        for name, data in (("empty", b""), ("blanks only", b" \n\n"), ("short", b"12 34 56"),
                           ("signed", b"+5 -3\n")):
            with self.subTest(file=name):
                d = tempdir(self.addCleanup)
                write("pool", data)(d)
                run = PtyRun(["pool"], d, typeahead=b"q")
                self.addCleanup(run.kill)
                self.assertEqual(run.finish(), 0, run.stderr())
                self.assertEqual(run.stderr(), b"")
                self.assertPoolLayout(read(os.path.join(d, "pool")))
                self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])


# (case, arguments, the old file, the message at the save)
DROPPED = [
    ("more members", ["-g3"], pooltext(patternpool(5)),
     b"pool held 5 members, this run keeps 3; the old file is kept as pool.bak.\n"),
    ("a part of one more", ["-g3"], pooltext(patternpool(3)) + b"01 02\n",
     b"pool held 4 members, this run keeps 3; the old file is kept as pool.bak.\n"),
    ("text after the values", [], b"07 99 x 1 2\n",
     b"pool held text after its genes, which this run does not keep; "
     b"the old file is kept as pool.bak.\n"),
    ("values apart by commas", [], b"1,2,3\n",
     b"pool held text after its genes, which this run does not keep; "
     b"the old file is kept as pool.bak.\n"),
]


class DroppedAtTheSave(E2ECase):
    def test_what_the_run_did_not_read_is_kept(self):
        for name, args, old, message in DROPPED:
            with self.subTest(case=name):
                d = tempdir(self.addCleanup)
                write("pool", old)(d)
                run = PtyRun(args + ["-log0", "pool"], d, typeahead=b"q")
                self.addCleanup(run.kill)
                self.assertEqual(run.finish(), 0, run.stderr())
                self.assertEqual(run.stderr(), message)
                self.assertEqual(read(os.path.join(d, "pool.bak")), old)
                pool = read(os.path.join(d, "pool"))
                self.assertPoolLayout(pool, int(args[0][2:]) if args else 24)
                if old.startswith(b"07 99 "):
                    self.assertTrue(pool.startswith(b"07 99 "), pool[:20])

    def test_the_first_free_name_and_only_once(self):
        d = tempdir(self.addCleanup)
        write("pool", pooltext(patternpool(5)))(d)
        write("pool.bak", b"an older copy\n")(d)
        write("pool.bak.1", b"and another\n")(d)
        run = PtyRun(["-g3", "-log0", "pool"], d, typeahead=b"q")
        self.addCleanup(run.kill)
        self.assertEqual(run.finish(), 0, run.stderr())
        self.assertIn(b"the old file is kept as pool.bak.2.\n", run.stderr())
        self.assertEqual(read(os.path.join(d, "pool.bak")), b"an older copy\n")
        self.assertEqual(read(os.path.join(d, "pool.bak.2")), pooltext(patternpool(5)))
        # The saved pool holds what the run keeps: the next run drops nothing.
        run = PtyRun(["-g3", "-log0", "pool"], d, typeahead=b"q")
        self.addCleanup(run.kill)
        self.assertEqual(run.finish(), 0, run.stderr())
        self.assertEqual(run.stderr(), b"")
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.bak", "pool.bak.1", "pool.bak.2"])
