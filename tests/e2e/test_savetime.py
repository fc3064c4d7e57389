# The save at a run's end, against what changed since the start: a link
# planted in a shared folder during the run is refused at the save and
# never followed, a link to no file yet makes that file, and the copy of
# what a run drops is announced only once it is kept and the new pool in
# place.
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from ptyrun import childenv, has_year, patternpool, pooltext, read, tempdir
from test_quibrun import DEADLINE, QUIBRUN, wait_until

USER_A, USER_B = 4242, 4243  # two unprivileged users for the cross-user cases
SURPLUS = pooltext(patternpool(5))  # five members, more than -g3 keeps


def as_user(uid):
    """The command prefix that runs a command as uid, in its own group."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid, "--clear-groups"]


def reachable_dir(test):
    """A fresh folder every user may enter, and quibrun in it: a clone of
    the repository may sit where other users can't go."""
    d = tempfile.mkdtemp(prefix="quibe2e-", dir="/tmp")
    test.addCleanup(shutil.rmtree, d, ignore_errors=True)
    os.chmod(d, 0o755)
    program = os.path.join(d, "quibrun")
    shutil.copy2(QUIBRUN, program)
    os.chmod(program, 0o755)
    return d, program


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


class PlantedLink(unittest.TestCase):
    def test_a_link_planted_during_the_run_is_refused_at_the_save(self):
        if os.geteuid() != 0:
            self.skipTest("two users need root")
        d, program = reachable_dir(self)
        home = os.path.join(d, "a")
        shared = os.path.join(d, "shared")
        aside = os.path.join(d, "a-tmp")
        for folder, owner, mode in ((home, USER_A, 0o755), (shared, 0, 0o1777),
                                    (aside, USER_A, 0o700)):
            os.mkdir(folder)
            os.chown(folder, owner, owner)
            os.chmod(folder, mode)
        notes = os.path.join(home, "notes.txt")
        write(notes, b"A's notes\n")
        os.chown(notes, USER_A, USER_A)
        pond = os.path.join(shared, "pond")
        run = subprocess.Popen(as_user(USER_A) + [program, "-rnd1", "-yrs0", "-g2400", pond],
                               cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=childenv(TMPDIR=aside, HOME=home))
        self.addCleanup(lambda: run.poll() is None and run.kill())
        wait_until(lambda: has_year(pond + ".log", 1), "two years", run)
        subprocess.run(as_user(USER_B) + ["ln", "-s", notes, pond], check=True, timeout=30)
        run.send_signal(signal.SIGTERM)
        out, err = run.communicate(timeout=DEADLINE)
        self.assertEqual(read(notes), b"A's notes\n")
        self.assertEqual(os.readlink(pond), notes, "B's link left as it was")
        self.assertEqual(run.returncode, 1, err)
        self.assertNotIn(b"Gene pool written", out)
        copy, = os.listdir(aside)
        self.assertEqual(err, b"WRITE ERROR!!\n%s: Refusing a link owned by another user\n"
                         b"The gene pool is saved in %s instead.\n"
                         % (pond.encode(), os.path.join(aside, copy).encode()))
        self.assertEqual(len(read(os.path.join(aside, copy))), 2400 * (3 * 45 + 1))
        self.assertEqual(sorted(os.listdir(shared)), ["pond", "pond.log", "pond.runs.jsonl"],
                         "no temporary file left")


def run_quibrun(args, cwd, preexec=None):
    return subprocess.run([QUIBRUN] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE, env=childenv(),
                          preexec_fn=preexec)


class SaveOfAPool(unittest.TestCase):
    def test_a_link_to_no_file_yet_makes_that_file(self):
        for target in ("pond", "sub/pond", "../elsewhere/pond"):
            with self.subTest(link_to=target):
                d = os.path.join(tempdir(self.addCleanup), "here")
                os.makedirs(os.path.join(d, "sub"))
                os.mkdir(os.path.join(d, "..", "elsewhere"))
                os.symlink(target, os.path.join(d, "lnk"))
                done = run_quibrun(["-rnd1", "-yrs1", "-log0", "lnk"], d)
                self.assertEqual((done.returncode, done.stderr), (0, b""))
                self.assertEqual(os.readlink(os.path.join(d, "lnk")), target, "still a link")
                self.assertEqual(len(read(os.path.join(d, target))), 24 * (3 * 45 + 1))

    def test_a_pool_removed_during_the_run_is_saved(self):
        # The file held more members than the run keeps, but once it is
        # gone there is nothing left to keep.
        d = tempdir(self.addCleanup)
        pool = os.path.join(d, "pool")
        write(pool, SURPLUS)
        run = subprocess.Popen([QUIBRUN, "-rnd1", "-yrs0", "-g3", "pool"], cwd=d,
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=childenv())
        self.addCleanup(lambda: run.poll() is None and run.kill())
        wait_until(lambda: has_year(pool + ".log", 0), "year 0", run)
        os.remove(pool)
        run.send_signal(signal.SIGTERM)
        out, err = run.communicate(timeout=DEADLINE)
        self.assertEqual((run.returncode, out, err), (0, b"Gene pool written to pool.\n", b""))
        self.assertEqual(len(read(pool)), 3 * (3 * 45 + 1))
        self.assertEqual(sorted(os.listdir(d)), ["pool", "pool.log", "pool.runs.jsonl"])

    def test_the_copy_is_announced_only_once_the_save_is_done(self):
        # Writes past 2 KiB fail: the 3 KiB pool of 24 can't be saved, but
        # the copy of the old file of 30 (a hard link) can be made.
        def no_room():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))

        d = tempdir(self.addCleanup)
        old = pooltext(patternpool(30))
        write(os.path.join(d, "pool"), old)
        done = run_quibrun(["-rnd1", "-yrs1", "-log0", "pool"], d, no_room)
        self.assertEqual(done.returncode, 1)
        self.assertTrue(done.stderr.startswith(b"WRITE ERROR!!\npool: File too large\n"),
                        done.stderr[:200])
        self.assertNotIn(b"kept as", done.stderr)
        self.assertEqual(read(os.path.join(d, "pool")), old)
        self.assertEqual(os.listdir(d), ["pool"], "no copy left of a file still there")
