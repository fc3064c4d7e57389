# scripts/sweep-slurm on a real one-node Slurm (scripts/slurm-local, in a
# temporary folder, stopped again whatever happens): an array of four runs
# waited for gives the same runs as quibrun by hand. Needs QUIB_SLURM=1
# (scripts/slurm-test sets it); QUIB_SLURM=0 skips it, and nothing else does.
import os
import shutil
import tempfile
import unittest

from sweepcheck import checkrun, quibrun, read, script

YEARS = 50
SEEDS = (1, 2, 3, 4)


def stopcluster(cluster):
    stopped = script("slurm-local", "stop", cluster, timeout=120)
    if stopped.returncode != 0:
        raise AssertionError("slurm-local stop failed:\n" + stopped.stderr)


class SweepSlurm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        gate = os.environ.get("QUIB_SLURM")
        if gate == "0":
            raise unittest.SkipTest("QUIB_SLURM=0: the Slurm sweep is not tested")
        if gate != "1":
            raise AssertionError("QUIB_SLURM is %r: set it to 1 to test on a local Slurm "
                                 "(scripts/slurm-test does) or to 0 to skip on purpose" % gate)
        cls.tmp = tempfile.mkdtemp(prefix="sweep-slurm-")
        cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
        cluster = os.path.join(cls.tmp, "cluster")
        # Registered first, so the daemons stop even when start fails halfway.
        cls.addClassCleanup(stopcluster, cluster)
        started = script("slurm-local", "start", cluster, timeout=120)
        if started.returncode != 0:
            raise AssertionError("slurm-local start failed:\n" + started.stderr)
        cls.env = dict(os.environ, SLURM_CONF=os.path.join(cluster, "slurm.conf"))

    def setUp(self):
        self.out = tempfile.mkdtemp(prefix="out-", dir=self.tmp)

    def sweep(self, *args):
        return script("sweep-slurm", "--wait", "--quibrun", quibrun(), "-o", self.out, *args,
                      env=self.env)

    def test_array_matches_direct_runs(self):
        done = self.sweep("-y", str(YEARS), "--", *map(str, SEEDS))
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("All 4 runs succeeded", done.stdout)
        names = read(os.path.join(self.out, "runs")).decode().split()
        self.assertEqual(names, ["rnd%d" % seed for seed in SEEDS])
        # One Slurm output file per task, each naming its own run.
        outputs = sorted(f for f in os.listdir(self.out) if f.startswith("slurm-"))
        self.assertEqual(len(outputs), 4, outputs)
        for index, name in enumerate(names):
            [path] = [f for f in outputs if f.endswith("_%d.out" % index)]
            self.assertIn("task %d: %s ended with status 0" % (index, name),
                          read(os.path.join(self.out, path)).decode())
        for seed in SEEDS:
            checkrun(self, os.path.join(self.out, "rnd%d" % seed), seed, YEARS, [])

    def test_failed_task_fails_the_wait(self):
        done = self.sweep("-y", "3", "-s", "-ms20 -nosuch1", "5")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("nosuch1-rnd5 (status 1)", done.stderr)
        checkrun(self, os.path.join(self.out, "ms20-rnd5"), 5, 3, ["-ms20"])


if __name__ == "__main__":
    unittest.main()
