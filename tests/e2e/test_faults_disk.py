# A gene pool saved onto a full file system (a small tmpfs, so root only):
# WRITE ERROR!!, status 1, no closing line, the old file byte for byte as it
# was and no temporary file left, however far the new copy got; the pool
# itself is saved in the temporary folder instead.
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
    # Blocks to spare but no inode: the new file cannot even be made. The
    # last inode goes during the run; at the start there was room (and one
    # more for the run's lock).
    ("no inode left", "size=64k,nr_inodes=6", 24, None),
]


def mount_tmpfs(test, options):
    """Mounts a fresh tmpfs, unmounted again in the clean-up; skips if it can't."""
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


class FullDisk(E2ECase):
    def test_save_onto_a_full_file_system(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        if not shutil.which("mount"):
            self.skipTest("no mount command")
        for name, options, poolsize, leave in CASES:
            with self.subTest(case=name):
                mnt = mount_tmpfs(self, options)
                outside = self.tempdir()
                pool = os.path.join(mnt, "pool")
                old = pooltext(patternpool(poolsize))
                with open(pool, "wb") as f:
                    f.write(old)
                # The log and the record live outside, so that the run itself
                # is unhindered.
                log = os.path.join(outside, "log")
                os.symlink(log, pool + ".log")
                os.symlink(os.path.join(outside, "record"), pool + ".runs.jsonl")
                files = {"pool", "pool.log", "pool.runs.jsonl"}
                if leave is not None:
                    self.assertEqual(fill(mnt, leave), leave, "free space as planned")
                    self.assertLess(leave, len(old), "the new copy must not fit")
                    files.add("filler")
                else:
                    self.assertEqual(os.statvfs(mnt).f_ffree, 2, "two inodes free")
                    files.add("last")
                inode = os.stat(pool).st_ino

                aside = tempdir(self.addCleanup)
                run = PtyRun(["-rnd1", "-pau5", "-g%d" % poolsize, pool], outside,
                             env=childenv(TMPDIR=aside))
                self.addCleanup(run.kill)
                run.wait_for(lambda: has_year(log, 0), "year 0")
                if leave is None:
                    open(os.path.join(mnt, "last"), "wb").close()
                    self.assertEqual(os.statvfs(mnt).f_ffree, 0, "no inode free")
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
