# The locks of the files a run writes: one lock per file by the name it
# has after links, whatever name it is reached by (the pool, its log and
# record, the GIF, a snapshot while it is written); a file found at a
# lock's name is never touched; any user who may write a pool may take
# its lock, also after a run of another user was killed; and a run takes
# away only its own lock file.
import os
import shutil
import signal
import stat
import subprocess
import unittest

from locate import find_binary, read
from ptyrun import childenv, tempdir
from test_quibrun import DEADLINE, wait_until, yearlines

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
USER_A, USER_B, GROUP = 4242, 4243, 4244


def fnv1a(name):
    h = 2166136261
    for c in name.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return "%08x" % h


def lockname(name):
    return ".quibsave.%s.lock" % fnv1a(name)


def locks(d):
    return sorted(n for n in os.listdir(d) if n.startswith(".quibsave."))


def as_user(user):
    """The command prefix that runs as user, in the shared group."""
    if user is None:
        return []
    return ["setpriv", "--reuid=%d" % user, "--regid=%d" % user, "--groups=%d" % GROUP]


def quibrun(args, cwd, user=None, wrap=()):
    return subprocess.run(list(wrap) + as_user(user) + [QUIBRUN] + args, cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE,
                          env=childenv(), umask=0o022)


def inuse(name, proc=None):
    process = b" (process %d)" % proc.pid if proc else b""
    return (1, b"", name.encode() + b": In use by another run" + process + b"\n")


class Case(unittest.TestCase):
    def folder(self):
        d = tempdir(self.addCleanup)
        os.chmod(d, 0o755)  # for the other users' runs
        return d

    def holder(self, pool, cwd, args=(), user=None, ready=None):
        """A run of quibrun on pool until stopped, once it runs its years
        (its log has a year more) or ready() holds."""
        log = os.path.join(cwd, pool + ".log")
        years = len(yearlines(log))
        proc = subprocess.Popen(as_user(user) + [QUIBRUN, "-rnd1", "-yrs0"] + list(args) + [pool],
                                cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=childenv(), umask=0o022)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        self.addCleanup(proc.stdout.close)
        self.addCleanup(proc.stderr.close)
        wait_until(ready or (lambda: len(yearlines(log)) > years), "a year", proc)
        return proc

    def stop(self, proc, pool):
        proc.send_signal(signal.SIGTERM)
        out, err = proc.communicate(timeout=DEADLINE)
        self.assertEqual((proc.returncode, out, err),
                         (0, b"Gene pool written to %s.\n" % pool.encode(), b""))


class OneLockPerFile(Case):
    def test_every_file_a_run_writes_is_held(self):
        # (the first run's pool and options, the second run's, the name it is
        # refused for)
        cases = [("q.log", [], "q", [], "q.log"),
                 ("q.runs.jsonl", [], "q", [], "q.runs.jsonl"),
                 ("g.gif", [], "g", ["-log0", "-gif1"], "g.gif"),
                 ("lnk", [], "pond", [], "pond"),  # lnk -> pond, and no pond yet
                 ("pond", [], "lnk", [], "lnk")]
        for first, firstargs, second, args, refused in cases:
            with self.subTest(first=first, second=second):
                d = self.folder()
                os.symlink("pond", os.path.join(d, "lnk"))
                proc = self.holder(first, d, firstargs)
                before = {n: read(os.path.join(d, n)) for n in os.listdir(d)
                          if not n.endswith(".log")}
                r = quibrun(["-rnd2", "-yrs1"] + args + [second], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr), inuse(refused, proc))
                self.assertEqual({n: read(os.path.join(d, n)) for n in os.listdir(d)
                                  if not n.endswith(".log")}, before, "nothing written")
                self.assertNotIn(b"-rnd2", read(os.path.join(d, first + ".log")))
                self.stop(proc, first)
                self.assertEqual(locks(d), [])

    def test_names_whose_hashes_meet_run_side_by_side(self):
        names = ["run90449", "run935102"]
        self.assertEqual(fnv1a(names[0]), fnv1a(names[1]))
        d = self.folder()
        procs = [self.holder(name, d) for name in names]
        for name, proc in zip(names, procs):
            with self.subTest(name=name):
                r = quibrun(["-rnd2", "-yrs1", name], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr), inuse(name, proc))
        for name, proc in zip(names, procs):
            self.stop(proc, name)
        self.assertEqual(locks(d), [])

    def test_a_snapshot_is_written_under_its_lock(self):
        # The name the snapshot of year 1 gets, from a run of its own.
        scratch = self.folder()
        r = quibrun(["-rnd1", "-yrs1", "-snap1", "-log0", "s"], scratch)
        self.assertEqual(r.returncode, 0, r.stderr)
        snaps = [os.path.relpath(os.path.join(root, n), scratch)
                 for root, _, files in os.walk(os.path.join(scratch, "s.snap"))
                 for n in files if not n.startswith(".")]
        self.assertEqual(sorted(snaps), ["s.snap/year0", "s.snap/year1"])
        snap = "s.snap/year1"
        # Another run has that name as its pool.
        d = self.folder()
        os.makedirs(os.path.dirname(os.path.join(d, snap)))
        lock = os.path.join(d, os.path.dirname(snap), lockname(os.path.basename(snap)))
        proc = self.holder(snap, d, ["-log0"], ready=lambda: os.path.exists(lock))
        r = quibrun(["-rnd1", "-yrs1", "-snap1", "-log0", "s"], d)
        self.assertEqual((r.returncode, r.stderr),
                         (1, b"Error writing snapshot %s: In use by another run (process %d).\n"
                          % (snap.encode(), proc.pid)))
        self.assertFalse(os.path.exists(os.path.join(d, snap)), "the other run's pool unmade")
        self.stop(proc, snap)

    def test_one_file_twice_in_one_run(self):
        d = self.folder()
        os.symlink("p", os.path.join(d, "p.log"))
        r = quibrun(["-rnd1", "-yrs1", "p"], d)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", b"p.log: Same file as p\n"))
        self.assertEqual(sorted(os.listdir(d)), ["p.log"])


class FileAtTheLockName(Case):
    def test_left_as_it_was(self):
        def hardlink(d, path):
            with open(os.path.join(d, "thesis.txt"), "wb") as f:
                f.write(b"Chapter 1\n")
            os.link(os.path.join(d, "thesis.txt"), path)

        def own_file(d, path):
            with open(path, "wb") as f:
                f.write(b"notes\n")

        def old_lock(d, path):  # as an earlier version left it
            with open(path, "wb") as f:
                f.write(b"12345\n")

        for what, make in [("a hard link", hardlink), ("a file of one's own", own_file),
                           ("a lock of another kind", old_lock)]:
            with self.subTest(what):
                d = self.folder()
                at = os.path.join(d, lockname("pool"))
                make(d, at)
                before = {n: (os.lstat(os.path.join(d, n)).st_ino, read(os.path.join(d, n)))
                          for n in os.listdir(d)}
                proc = self.holder("pool", d)
                r = quibrun(["-rnd2", "-yrs1", "pool"], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr), inuse("pool", proc))
                self.stop(proc, "pool")
                after = {n: (os.lstat(os.path.join(d, n)).st_ino, read(os.path.join(d, n)))
                         for n in os.listdir(d)}
                self.assertEqual(after, dict(before, **{n: after[n] for n in
                                                        ("pool", "pool.log", "pool.runs.jsonl")}))

    def test_a_folder_there_is_named(self):
        for pool, cwd, lockof in [("pool", None, "pool"), ("pool", "/", "pool"),
                                  ("pool", None, "pool.log")]:
            with self.subTest(pool=pool, cwd=cwd, lockof=lockof):
                d = self.folder()
                os.mkdir(os.path.join(d, lockname(lockof)))
                name = os.path.join(d, pool) if cwd else pool
                r = quibrun(["-rnd1", "-yrs1", name], cwd or d)
                where = os.path.join(d, lockname(lockof)) if cwd else lockname(lockof)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", where.encode() + b": Is a directory\n"))
                self.assertEqual(os.listdir(d), [lockname(lockof)])

    def test_a_holder_in_another_pid_namespace(self):
        if os.geteuid() != 0 or not shutil.which("unshare"):
            self.skipTest("a PID namespace needs root and unshare")
        d = self.folder()
        proc = self.holder("pool", d)
        r = quibrun(["-rnd2", "-yrs1", "pool"], d, wrap=["unshare", "--pid", "--fork"])
        self.assertEqual((r.returncode, r.stdout, r.stderr), inuse("pool"))
        self.stop(proc, "pool")


class OwnLockOnly(Case):
    def test_a_lock_file_put_in_its_place_stays(self):
        d = self.folder()
        proc = self.holder("pool", d)
        at = os.path.join(d, lockname("pool"))
        os.rename(at, os.path.join(d, "aside"))
        with open(at, "wb") as f:
            f.write(b"someone else's\n")
        self.stop(proc, "pool")
        self.assertEqual(read(at), b"someone else's\n")


class SharedFolders(Case):
    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("runs of two users need root and setpriv")
        path = QUIBRUN
        while path != os.path.dirname(path):
            path = os.path.dirname(path)
            if not os.stat(path).st_mode & stat.S_IXOTH:
                self.skipTest("%s is out of the other users' reach" % path)

    def shared(self, mode, owner=0):
        d = os.path.join(self.folder(), "shared")
        os.mkdir(d)
        os.chown(d, owner, GROUP)
        os.chmod(d, mode)
        return d

    def test_a_group_folder(self):
        d = self.shared(0o2775)
        r = quibrun(["-rnd1", "-yrs1", "pool"], d, USER_A)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("pool", "pool.log", "pool.runs.jsonl"):
            os.chmod(os.path.join(d, name), 0o664)  # the group's pool
        first = self.holder("pool", d, user=USER_A)
        r = quibrun(["-rnd2", "-yrs1", "pool"], d, USER_B)
        self.assertEqual((r.returncode, r.stdout, r.stderr), inuse("pool", first))
        first.kill()
        first.wait(timeout=DEADLINE)
        for user in (USER_B, USER_A):
            with self.subTest(user=user):
                r = quibrun(["-rnd2", "-yrs1", "pool"], d, user)
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (0, b"Gene pool written to pool.\n", b""))
        self.assertEqual(locks(d), [])

    def test_a_sticky_folder(self):
        d = self.shared(0o1777)
        first = self.holder("pond", d, user=USER_A)
        first.kill()
        first.wait(timeout=DEADLINE)
        files = ("pond", "pond.log", "pond.runs.jsonl")
        for name in files:  # A tidies up; the locks stay, B can't remove them
            if os.path.exists(os.path.join(d, name)):
                os.unlink(os.path.join(d, name))
        self.assertIn(lockname("pond"), locks(d))
        second = self.holder("pond", d, user=USER_B)
        r = quibrun(["-rnd2", "-yrs1", "pond"], d, USER_A)
        self.assertEqual((r.returncode, r.stdout, r.stderr), inuse("pond", second))
        self.stop(second, "pond")


if __name__ == "__main__":
    unittest.main()
