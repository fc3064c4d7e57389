# A gene pool that cannot be saved at the end is reported, never claimed
# as written: WRITE ERROR!! on stderr, status 1, no closing line, and the
# old file (if any) left whole, with no temporary file left beside it. The
# genes are not lost: a copy goes to the temporary folder, never over a
# file already there.
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile

from ptyrun import (SHOW, E2ECase, PtyRun, at, childenv, has_year, patternpool, pooltext,
                    read, tempdir)
from test_quibrun import QUIBRUN, wait_until

OLD = pooltext(patternpool())


def no_room():
    # Writes past 2 KiB fail with EFBIG, as on a full disk; the 3 KiB pool
    # does not fit, the log does.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))


def make_dir(path):
    os.mkdir(path)


def becomes_dir(path):
    os.remove(path)
    os.mkdir(path)


def write_old(path):
    with open(path, "wb") as f:
        f.write(OLD)


def remove_dir(path):
    shutil.rmtree(os.path.dirname(path))


# (name, gene pool file, prepare it, after the start, child set-up,
#  files left, what the gene pool file is at the end, whether a copy fits)
CASES = [
    ("name made a directory", "pool", write_old, becomes_dir, None,
     {"pool", "pool.log", "pool.runs.jsonl"}, lambda path: os.listdir(path) == [], True),
    ("directory removed", "sub/pool", lambda path: make_dir(os.path.dirname(path)), remove_dir,
     None, set(), lambda path: not os.path.exists(path), True),
    # The limit holds for the copy too.
    ("no room for the new file", "pool", write_old, None, no_room,
     {"pool", "pool.log", "pool.runs.jsonl"}, lambda path: read(path) == OLD, False),
]

SAVED_ASIDE = re.compile(rb"The gene pool is saved in (.*/quib-pool-[A-Za-z0-9]{6}) instead\.\n")


class FailedSave(E2ECase):
    def test_write_error(self):
        for name, pool, prepare, meanwhile, preexec, left, intact, copied in CASES:
            with self.subTest(case=name):
                d = self.tempdir()
                aside = tempdir(self.addCleanup)
                # Names the copy could take are left alone.
                taken = {"quib-pool-%06d" % k: b"mine %d\n" % k for k in range(3)}
                for other, data in taken.items():
                    with open(os.path.join(aside, other), "wb") as f:
                        f.write(data)
                path = os.path.join(d, pool)
                prepare(path)
                run = PtyRun(["-rnd1", "-pau5", pool], d, preexec=preexec,
                             env=childenv(TMPDIR=aside))
                self.addCleanup(run.kill)
                run.wait_for(lambda: has_year(path + ".log", 0), "year 0")
                if meanwhile:
                    meanwhile(path)
                run.signal(signal.SIGTERM)
                self.assertEqual(run.finish(), 1)
                err = run.stderr()
                lines = err.splitlines(True)
                self.assertEqual(lines[0], b"WRITE ERROR!!\n", err)
                self.assertTrue(lines[1].startswith(pool.encode() + b": "), err)
                copies = {n: read(os.path.join(aside, n)) for n in os.listdir(aside)
                          if n not in taken}
                self.assertEqual({n: read(os.path.join(aside, n)) for n in taken}, taken)
                if copied:
                    self.assertEqual(len(lines), 3, err)
                    m = SAVED_ASIDE.fullmatch(lines[2])
                    self.assertTrue(m, err)
                    self.assertEqual(os.path.dirname(m.group(1)), aside.encode())
                    copy = os.path.basename(m.group(1)).decode()
                    self.assertEqual(list(copies), [copy])
                    self.assertPoolLayout(copies[copy])
                else:
                    # The temporary folder, /tmp and the home folder are tried
                    # in turn; then the genes go to the error stream.
                    for line in lines[2:5]:
                        self.assertEqual(line[:31], b"No copy could be saved either: ", err)
                    self.assertEqual(lines[5], b"The gene pool follows:\n", err)
                    self.assertEqual(copies, {})
                # The screen is closed as usual, but nothing claims success.
                tail = bytes(run.out[run.out.rfind(at(24, 1)):])
                self.assertEqual(tail.replace(SHOW, b""), at(24, 1))
                self.assertEqual(set(os.listdir(d)), left, "no temporary file left")
                self.assertTrue(intact(path), "the old file is untouched")
                self.assertModeRestored(run)


class LastResort(E2ECase):
    """Where neither the pool's folder nor $TMPDIR takes the pool: /tmp
    (read-only here, in a mount namespace of the test's own), then the home
    folder, then the error stream itself."""

    def run_without_folders(self, home):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("a read-only /tmp needs root and unshare")
        d = self.tempdir()
        os.mkdir(os.path.join(d, "sub"))
        # The program itself may be under /tmp: a copy from outside runs.
        outside = tempfile.mkdtemp(prefix="quibprog-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, outside)
        program = os.path.join(outside, "quibrun")
        shutil.copy2(QUIBRUN, program)
        shell = 'mount -t tmpfs -o ro,size=4k tmpfs /tmp && exec "$@"'
        proc = subprocess.Popen(["unshare", "-m", "sh", "-c", shell, "sh", program, "-rnd1",
                                 "-yrs0", "sub/pool"], cwd=d, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=childenv(TMPDIR=os.path.join(d, "no-tmp"), HOME=home))
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        wait_until(lambda: has_year(os.path.join(d, "sub", "pool.log"), 0), "year 0", proc)
        shutil.rmtree(os.path.join(d, "sub"))
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=60)
        if proc.returncode == 32 or b"mount" in err[:200]:
            self.skipTest("cannot mount a read-only /tmp: %r" % err[:200])
        self.assertEqual((proc.returncode, out), (1, b""), err)
        lines = err.splitlines(True)
        self.assertEqual(lines[:2], [b"WRITE ERROR!!\n",
                                     b"sub/pool: No such file or directory\n"], err)
        self.assertEqual(lines[2], b"No copy could be saved either: %s/no-tmp: "
                         b"No such file or directory\n" % d.encode(), err)
        self.assertEqual(lines[3], b"No copy could be saved either: /tmp: "
                         b"Read-only file system\n", err)
        return lines[4:]

    def test_the_home_folder(self):
        home = tempfile.mkdtemp(prefix="quibhome-", dir="/var/tmp")
        self.addCleanup(shutil.rmtree, home)
        rest = self.run_without_folders(home)
        m = SAVED_ASIDE.fullmatch(rest[0]) if len(rest) == 1 else None
        self.assertTrue(m, rest)
        self.assertEqual(os.path.dirname(m.group(1)), home.encode())
        self.assertPoolLayout(read(m.group(1).decode()))

    def test_the_error_stream(self):
        rest = self.run_without_folders("/nonexistent-home")
        self.assertEqual(rest[0], b"No copy could be saved either: /nonexistent-home: "
                         b"No such file or directory\n")
        self.assertEqual(rest[1], b"The gene pool follows:\n")
        self.assertPoolLayout(b"".join(rest[2:]))
