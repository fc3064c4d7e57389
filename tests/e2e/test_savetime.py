# The save at a run's end, against what the start found and what changed
# since: what would fail it is found before the first year, a link planted
# in a shared folder during the run is refused at the save and never
# followed, a link to no file yet makes that file, and the copy of what a
# run drops is announced only once it is kept and the new pool in place.
import os
import resource
import shutil
import signal
import subprocess
import tempfile
import unittest

from ptyrun import childenv, has_year, patternpool, pooltext, read, tempdir
from test_faults_disk import mount_tmpfs
from test_quibrun import DEADLINE, QUIBRUN, wait_until

USER_A, USER_B = 4242, 4243  # two unprivileged users for the cross-user cases
GROUP = 4300  # a group the two share
SURPLUS = pooltext(patternpool(5))  # five members, more than -g3 keeps


def as_user(uid, groups=()):
    """The command prefix that runs a command as uid, in its own group and groups."""
    return ["setpriv", "--reuid=%d" % uid, "--regid=%d" % uid] + (
        ["--groups=" + ",".join(str(g) for g in groups)] if groups else ["--clear-groups"])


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


def listing(d):
    """Every name under d with what it is: a link's target, a file's bytes."""
    found = {}
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            path = os.path.join(root, name)
            found[os.path.relpath(path, d)] = (
                "-> " + os.readlink(path) if os.path.islink(path) else
                None if os.path.isdir(path) else read(path))
    return found


def write(path, data, mode=None):
    with open(path, "wb") as f:
        f.write(data)
    if mode is not None:
        os.chmod(path, mode)


def readonly(test, folder):
    """Makes folder read-only for whoever runs the test: a read-only mount
    for root, whom permissions don't stop. Returns the reason a file made
    in it gets."""
    if os.geteuid() != 0:
        os.chmod(folder, 0o555)
        test.addCleanup(os.chmod, folder, 0o755)
        return b"Permission denied"
    done = subprocess.run(["mount", "-o", "remount,ro", folder], capture_output=True, timeout=30)
    if done.returncode != 0:
        test.skipTest("cannot make the mount read-only")
    return b"Read-only file system"


def tmpfs_at(test, folder, options="size=64k"):
    """A tmpfs of folder's own (root only), unmounted in the clean-up."""
    mount_tmpfs(test, options, folder)


# Each case sets up folder d and returns (arguments, folder the run starts
# in, command prefix, message); the run must end with that one line.

def thousand_copies(test, d):
    write(os.path.join(d, "pool"), SURPLUS)
    for n in range(1000):
        write(os.path.join(d, "pool.bak" + (".%d" % n if n else "")), b"an older copy\n")
    return ["-g3", "pool"], d, [], b"pool.bak.999: File exists\n"


def long_name(test, d):
    # NAME.bak just fits; the next copy's name, NAME.bak.1, does not.
    name = "p" * (os.pathconf(d, "PC_NAME_MAX") - len(".bak") - 1)
    write(os.path.join(d, name), SURPLUS)
    write(os.path.join(d, name + ".bak"), b"an older copy\n")
    # No log: NAME.runs.jsonl would be too long already.
    return ["-g3", "-log0", name], d, [], name.encode() + b".bak.1: File name too long\n"


def link_in_readonly_folder(test, d):
    # The copy goes beside the link the pool is named by, not beside its file.
    os.mkdir(os.path.join(d, "ro"))
    os.mkdir(os.path.join(d, "w"))
    if os.geteuid() == 0:
        tmpfs_at(test, os.path.join(d, "ro"))
    write(os.path.join(d, "w", "pool"), SURPLUS)
    os.symlink("../w/pool", os.path.join(d, "ro", "lnk"))
    why = readonly(test, os.path.join(d, "ro"))
    # No log: one in the read-only folder would be refused already.
    return ["-g3", "-log0", "ro/lnk"], d, [], b"ro/lnk.bak: " + why + b"\n"


def readonly_snapshots(test, d):
    os.mkdir(os.path.join(d, "pool.snap"))
    if os.geteuid() == 0:
        tmpfs_at(test, os.path.join(d, "pool.snap"))
    why = readonly(test, os.path.join(d, "pool.snap"))
    return ["-snap1", "pool"], d, [], b"pool.snap: " + why + b"\n"


def others_pool_in_sticky_folder(test, d):
    # B's pool, which A may write through the group, in a folder where
    # only its owner or the folder's may replace it.
    shared = os.path.join(d, "shared")
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    pool = os.path.join(shared, "pool")
    write(pool, pooltext(patternpool()), 0o664)
    os.chown(pool, USER_B, GROUP)
    return ["pool"], shared, as_user(USER_A, [GROUP]), b"pool: Operation not permitted\n"


def last_inode(test, d):
    # One inode free once the pool is there: the start's own lock takes it,
    # so the save's could not be had.
    mnt = os.path.join(d, "mnt")
    os.mkdir(mnt)
    outside = os.path.join(d, "outside")
    os.mkdir(outside)
    tmpfs_at(test, mnt, "size=64k,nr_inodes=5")
    write(os.path.join(mnt, "pool"), pooltext(patternpool()))
    os.symlink(os.path.join(outside, "log"), os.path.join(mnt, "pool.log"))
    os.symlink(os.path.join(outside, "record"), os.path.join(mnt, "pool.runs.jsonl"))
    test.assertEqual(os.statvfs(mnt).f_ffree, 1, "one inode free")
    return ["pool"], mnt, [], b".quibsave.91dd7983.lock: No space left on device\n"


# (case, needs root, set-up)
LATE_FAILURES = [
    ("a thousand copies kept already", False, thousand_copies),
    ("the next copy's name too long", False, long_name),
    ("the pool through a link in a read-only folder", False, link_in_readonly_folder),
    ("a read-only snapshots' folder", False, readonly_snapshots),
    ("another user's pool in a sticky folder", True, others_pool_in_sticky_folder),
    ("the last free inode", True, last_inode),
]


class FoundAtTheStart(unittest.TestCase):
    def test_what_would_fail_the_save(self):
        for name, root, prepare in LATE_FAILURES:
            with self.subTest(case=name):
                if root and os.geteuid() != 0:
                    self.skipTest("needs root")
                d, program = reachable_dir(self)
                args, cwd, prefix, message = prepare(self, d)
                before = listing(d)
                done = subprocess.run(prefix + [program, "-rnd1", "-yrs2"] + args, cwd=cwd,
                                      stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=DEADLINE, env=childenv(TMPDIR=d, HOME=d))
                self.assertEqual((done.returncode, done.stdout, done.stderr), (1, b"", message))
                self.assertEqual(listing(d), before,
                                 "no year, no log, no record, no temporary file")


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
