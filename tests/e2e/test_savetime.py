# The save at a run's end, against what changed since the start: a link
# planted in a shared folder during the run is refused at the save and
# never followed, and a link to no file yet makes that file.
import os
import shutil
import signal
import subprocess
import tempfile
import unittest

from ptyrun import childenv, has_year, read, tempdir
from test_quibrun import DEADLINE, QUIBRUN, wait_until

USER_A, USER_B = 4242, 4243  # two unprivileged users for the cross-user cases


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


def run_quibrun(args, cwd):
    return subprocess.run([QUIBRUN] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=DEADLINE, env=childenv())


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
