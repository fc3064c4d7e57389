# Temporary files that a save killed in its middle left behind are removed
# by the next save of the same pool: only those of that pool, and never the
# one of a save that another process is making right now (it holds it
# locked). Temporary files are named .quibsave.HHHHHHHH.XXXXXX beside the
# pool, HHHHHHHH the FNV-1a hash of the pool's file name.
import fcntl
import os

from ptyrun import E2ECase, PtyRun, read, tempdir


def fnv1a(name):
    h = 2166136261
    for c in name.encode():
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return "%08x" % h


def temp(name, rest):
    return ".quibsave.%s.%s" % (fnv1a(name), rest)


class Leftovers(E2ECase):
    def test_next_save_removes_dead_ones_only(self):
        d = tempdir(self.addCleanup)
        files = {
            temp("pool", "Ab3dE9"): b"14 07 88\n",  # a save killed half-way
            temp("pool", "zz0000"): b"",  # killed right after making it
            temp("pool", "Hold12"): b"33 44\n",  # a live save: locked below
            temp("other", "Ab3dE9"): b"12\n",  # another pool's leftover
            temp("pool", "long7890"): b"",  # not a name a save makes
            temp("pool", "1.lock"): b"pool1\0\n",  # the lock of a name of the same hash
            ".quibsave.Xy12Zq": b"",  # an older kind of name, tied to no pool
        }
        for name, data in files.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)
        # The live save's lock, as its process holds it while writing.
        live = open(os.path.join(d, temp("pool", "Hold12")), "rb")
        self.addCleanup(live.close)
        fcntl.flock(live, fcntl.LOCK_EX)

        # A key typed ahead: the run stops at once and saves.
        run = PtyRun(["-log0", "pool"], d, typeahead=b"q")
        self.addCleanup(run.kill)
        self.assertEqual(run.finish(), 0, run.stderr())
        self.assertPoolLayout(read(os.path.join(d, "pool")))
        gone = {temp("pool", "Ab3dE9"), temp("pool", "zz0000")}
        # Nothing else left either: not the run's lock.
        self.assertEqual(sorted(os.listdir(d)), sorted(set(files) - gone | {"pool"}))
        for name in set(files) - gone:
            self.assertEqual(read(os.path.join(d, name)), files[name], name)
