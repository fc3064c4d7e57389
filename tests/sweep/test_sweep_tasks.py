# The Slurm job array of scripts/sweep-slurm without a cluster: --dry-run
# prepares the folders and the task script, which then runs here as Slurm
# would run each task, told only its SLURM_ARRAY_TASK_ID.
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

from sweepcheck import checkrun, quibrun, read, script

YEARS = 50
SEEDS = (4, 3, 2, 1)


class SweepTasks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sweep-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.out = os.path.join(self.tmp, "out dir")

    def task(self, index):
        env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(index))
        return subprocess.run(["bash", os.path.join(self.out, "sweep.sbatch"), self.out],
                              cwd=self.tmp, env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=120)

    def test_each_task_runs_its_own_run(self):
        done = script("sweep-slurm", "--dry-run", "--quibrun", quibrun(), "-o", self.out,
                      "-y", str(YEARS), "-j", "2", "--sbatch", "--time=5", "--",
                      *map(str, SEEDS))
        self.assertEqual(done.returncode, 0, done.stderr)
        command = shlex.split(done.stdout.splitlines()[-1])
        self.assertEqual(command[0], "sbatch")
        self.assertIn("--array=0-3%2", command)
        self.assertIn("--time=5", command)
        self.assertEqual(command[-2:], [os.path.join(self.out, "sweep.sbatch"), self.out])
        # Nothing ran yet; the tasks run out of order, as they may on a cluster.
        names = read(os.path.join(self.out, "runs")).decode().split()
        self.assertEqual(names, ["rnd%d" % seed for seed in SEEDS])
        self.assertFalse(any(os.path.exists(os.path.join(self.out, n, "status")) for n in names))
        for index in (2, 0, 3, 1):
            ran = self.task(index)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertIn("task %d: %s ended with status 0" % (index, names[index]), ran.stdout)
        for seed in SEEDS:
            checkrun(self, os.path.join(self.out, "rnd%d" % seed), seed, YEARS, [])
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 0, report.stderr)

    def test_failed_and_missing_tasks_are_reported(self):
        done = script("sweep-slurm", "--dry-run", "--quibrun", quibrun(), "-o", self.out,
                      "-y", "3", "-s", "-ms20 -nosuch1 -ms30", "9")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(self.task(0).returncode, 0)
        self.assertNotEqual(self.task(1).returncode, 0)
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 1)
        self.assertIn("2 of 3 runs failed", report.stderr)
        self.assertIn("nosuch1-rnd9 (status 1)", report.stderr)
        self.assertIn("ms30-rnd9 (status none)", report.stderr)

    def test_usage_errors_submit_nothing(self):
        for args, message in [(["-s", "-rnd1", "1"], "sets -rnd and -yrs"),
                              (["-j", "0", "1"], "-j wants"),
                              (["--wait"], "no seeds")]:
            with self.subTest(args=args):
                done = script("sweep-slurm", "--dry-run", "--quibrun", quibrun(),
                              "-o", self.out, *args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(self.out))


if __name__ == "__main__":
    unittest.main()
