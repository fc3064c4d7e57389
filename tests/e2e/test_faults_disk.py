# A gene pool saved onto a full file system (a small tmpfs, so root only):
# WRITE ERROR!!, status 1, no closing line, the old file byte for byte as it
# was and no temporary file left, however far the new copy got; the pool
# itself is saved in the temporary folder instead. The new file's inode is
# the run's from its start, so inodes taken meanwhile don't stop the save.
import os
import shutil
import signal
import subprocess

from ptyrun import (SHOW, E2ECase, PtyRun, at, childenv, has_year, patternpool, pooltext, read,
                    tempdir)

PAGE = 4096

# (case, mount options, pool size, bytes left free once the old file is in place)
CASES = [
    # Not one block for the new file.
    ("full", "size=64k", 24, 0),
    # The old pool and half a copy fit: the new file is cut off mid-way.
    ("room for half a copy", "size=64k", 100, 2 * PAGE),
    # All but the last buffer fits: only the flush before the rename fails.
    ("room for all but the tail", "size=64k", 100, 3 * PAGE),
]


def mount_tmpfs(test, options, d=None):
    """Mounts a fresh tmpfs on d (a new folder when none is given),
    unmounted again in the clean-up; skips if it can't."""
    if d is None:
        d = os.path.join(tempdir(test.addCleanup), "mnt")
        os.mkdir(d)
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", d],
                          capture_output=True, timeout=30)
    if done.returncode != 0:
        why = done.stderr.decode().strip().splitlines() or ["status %d" % done.returncode]
        test.skipTest("cannot mount a tmpfs: %s" % why[0])
    test.addCleanup(subprocess.run, ["umount", d], timeout=30)
    return d


def fill(d, leave):
    """Fills the file system of d until exactly `leave` bytes are free."""
    st = os.statvfs(d)
    free = st.f_bavail * st.f_frsize
    with open(os.path.join(d, "filler"), "wb") as f:
        f.write(b"\0" * (free - leave))
    st = os.statvfs(d)
    return st.f_bavail * st.f_frsize


def pool_on(test, mnt, poolsize):
    """The pool on mnt, its log and record outside, so that the run itself
    is unhindered. Returns the pool's name, its contents and the log's name."""
    outside = test.tempdir()
    pool = os.path.join(mnt, "pool")
    old = pooltext(patternpool(poolsize))
    with open(pool, "wb") as f:
        f.write(old)
    log = os.path.join(outside, "log")
    os.symlink(log, pool + ".log")
    os.symlink(os.path.join(outside, "record"), pool + ".runs.jsonl")
    return pool, old, log


class FullDisk(E2ECase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        if not shutil.which("mount"):
            self.skipTest("no mount command")

    def test_save_onto_a_full_file_system(self):
        for name, options, poolsize, leave in CASES:
            with self.subTest(case=name):
                mnt = mount_tmpfs(self, options)
                pool, old, log = pool_on(self, mnt, poolsize)
                files = {"pool", "pool.log", "pool.runs.jsonl", "filler"}
                self.assertEqual(fill(mnt, leave), leave, "free space as planned")
                self.assertLess(leave, len(old), "the new copy must not fit")
                inode = os.stat(pool).st_ino

                aside = tempdir(self.addCleanup)
                run = PtyRun(["-rnd1", "-pau5", "-g%d" % poolsize, pool], os.path.dirname(log),
                             env=childenv(TMPDIR=aside))
                self.addCleanup(run.kill)
                run.wait_for(lambda: has_year(log, 0), "year 0")
                run.signal(signal.SIGTERM)
                self.assertEqual(run.finish(), 1)

                err = run.stderr()
                copy, = os.listdir(aside)
                self.assertRegex(copy, r"^quib-pool-[A-Za-z0-9]{6}$")
                self.assertEqual(err, b"WRITE ERROR!!\n%s: No space left on device\n"
                                 b"The gene pool is saved in %s instead.\n"
                                 % (pool.encode(), os.path.join(aside, copy).encode()))
                self.assertPoolLayout(read(os.path.join(aside, copy)), poolsize)
                tail = bytes(run.out[run.out.rfind(at(24, 1)):])
                self.assertEqual(tail.replace(SHOW, b""), at(24, 1), "no closing line")
                self.assertNotIn(b"Gene pool written", run.out)
                self.assertModeRestored(run)
                self.assertEqual(set(os.listdir(mnt)), files, "no temporary file left")
                self.assertEqual(read(pool), old, "the old pool is untouched")
                self.assertEqual(os.stat(pool).st_ino, inode, "and not replaced")

    def test_every_inode_taken_during_the_run(self):
        mnt = mount_tmpfs(self, "size=64k,nr_inodes=16")
        pool, old, log = pool_on(self, mnt, 24)
        run = PtyRun(["-rnd1", "-pau5", pool], os.path.dirname(log))
        self.addCleanup(run.kill)
        run.wait_for(lambda: has_year(log, 0), "year 0")
        taken = 0
        while os.statvfs(mnt).f_ffree:
            open(os.path.join(mnt, "taken%d" % taken), "wb").close()
            taken += 1
        run.signal(signal.SIGTERM)
        self.assertEqual(run.finish(), 0, run.stderr())
        self.assertEqual(run.stderr(), b"")
        self.assertClosingLine(run.out, pool)
        self.assertPoolLayout(read(pool))
        self.assertNotEqual(read(pool), old)
        self.assertEqual(set(os.listdir(mnt)), {"pool", "pool.log", "pool.runs.jsonl"} |
                         {"taken%d" % k for k in range(taken)}, "no temporary file left")
