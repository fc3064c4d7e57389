# The Slurm job array of scripts/sweep-slurm without a cluster: --dry-run
# prepares the folders and the task script, which then runs here as Slurm
# would run each task, told only its SLURM_ARRAY_TASK_ID (and signalled as
# Slurm signals a task it cancels, or its shell alone before its time
# limit, after which --resume's task goes on with the run).
import os
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from sweepcheck import (FAKERUNS, checkfakereport, checkrun, fakequibrun, kept, quibrun, read,
                        refusal, runargs, runningquibrun, script, stopquibruns, yearsdone)

YEARS = 50
SEEDS = (4, 3, 2, 1)


class SweepTasks(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="sweep-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.out = os.path.join(self.tmp, "out dir")

    def dryrun(self, *args, program=None):
        """Prepares a sweep; returns the sbatch command it would run."""
        done = script("sweep-slurm", "--dry-run", "--quibrun", program or quibrun(),
                      "-o", self.out, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        command = shlex.split(done.stdout.splitlines()[-1])
        self.assertEqual(command[0], "sbatch")
        return command

    def task(self, command, index, run=subprocess.run, **how):
        """Runs task index of the array that command submits, as Slurm
        would: the task script with the arguments sbatch gives it."""
        env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(index))
        if run is subprocess.run:
            how.update(capture_output=True, text=True, timeout=120)
        script = [w for w in command if w.endswith("/sweep.sbatch")][0]
        return run(["bash", *command[command.index(script):]], cwd=self.tmp, env=env,
                   stdin=subprocess.DEVNULL, **how)

    def test_each_task_runs_its_own_run(self):
        command = self.dryrun("-y", str(YEARS), "-j", "2", "--sbatch", "--time=5", "--",
                              *map(str, SEEDS))
        self.assertIn("--array=0-3%2", command)
        self.assertIn("--time=5", command)
        self.assertEqual(command[-3:], [os.path.join(self.out, "sweep.sbatch"), self.out, "1"])
        # Nothing ran yet; the tasks run out of order, as they may on a cluster.
        names = read(os.path.join(self.out, "runs")).decode().split()
        self.assertEqual(names, ["rnd%d" % seed for seed in SEEDS])
        self.assertFalse(any(os.path.exists(os.path.join(self.out, n, "status")) for n in names))
        for index in (2, 0, 3, 1):
            ran = self.task(command, index)
            self.assertEqual(ran.returncode, 0, ran.stderr)
            self.assertIn("task %d: %s ended with status 0" % (index, names[index]), ran.stdout)
        for seed in SEEDS:
            checkrun(self, os.path.join(self.out, "rnd%d" % seed), seed, YEARS, [])
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 0, report.stderr)

    def test_failed_and_missing_tasks_are_reported(self):
        command = self.dryrun("-y", "3", "-s", "-ms20 -x85 -ms30", "9")
        self.assertEqual(self.task(command, 0).returncode, 0)
        self.assertNotEqual(self.task(command, 1).returncode, 0)
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 1)
        self.assertIn("2 of 3 runs failed", report.stderr)
        self.assertIn("x85-rnd9 (status 1)", report.stderr)
        self.assertIn("ms30-rnd9 (status none)", report.stderr)

    def test_stopped_tasks_are_reported(self):
        command = self.dryrun("-y", "5", "-s", " ".join(FAKERUNS), "1",
                              program=fakequibrun(self.tmp))
        for index in range(len(FAKERUNS)):
            self.task(command, index)
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 1)
        checkfakereport(self, report.stderr, self.out)

    def test_cancelled_task_records_how_far_it_got(self):
        # Slurm sends SIGTERM to every process of a task it cancels or that
        # ran out of time; the task waits for quibrun to save its pool.
        years = 100000000
        self.addCleanup(stopquibruns, self.tmp)
        command = self.dryrun("-y", str(years), "1")
        task = self.task(command, 0, run=subprocess.Popen, start_new_session=True,
                         stdout=subprocess.DEVNULL)
        self.addCleanup(task.kill)
        folder = os.path.join(self.out, "rnd1")
        runningquibrun(folder)
        os.killpg(task.pid, signal.SIGTERM)
        task.wait(timeout=60)
        status = read(os.path.join(folder, "status")).decode().strip()
        # Today's quibrun ends with 0 when signalled, its log short.
        self.assertIn(status, ("0", "143"))
        report = script("sweep-parallel", "--report", self.out)
        self.assertEqual(report.returncode, 1)
        self.assertIn("%s (stopped after %d of %d years, status %s)\n"
                      % (folder, yearsdone(folder), years, status), report.stderr)

    def test_signal_before_the_time_limit_saves_and_resume_goes_on(self):
        # Slurm signals the task's shell alone (--signal=B:TERM); it passes
        # the signal on, so that quibrun saves where it is.
        self.addCleanup(stopquibruns, self.tmp)
        years, settings = 3000, ["-x200", "-y200", "-g48", "-mon2"]
        command = self.dryrun("-y", str(years), "-s", ",".join(settings), "1")
        self.assertIn("--signal=B:TERM@60", command)
        task = self.task(command, 0, run=subprocess.Popen, start_new_session=True,
                         stdout=subprocess.DEVNULL)
        self.addCleanup(task.kill)
        folder = os.path.join(self.out, "x200_y200_g48_mon2-rnd1")
        runningquibrun(folder)
        task.send_signal(signal.SIGTERM)
        self.assertEqual(task.wait(timeout=60), 128 + signal.SIGTERM)
        self.assertEqual(read(os.path.join(folder, "status")), b"143\n")
        stopped = yearsdone(folder)
        self.assertLess(stopped, years)

        done = script("sweep-slurm", "--dry-run", "--resume", self.out)
        self.assertEqual(done.returncode, 0, done.stderr)
        again = shlex.split(done.stdout.splitlines()[-1])
        self.assertIn("--array=0-0", again)
        self.assertEqual(again[-4:], [os.path.join(self.out, "sweep.sbatch"), self.out, "1",
                                      "resumes"])
        ran = self.task(again, 0)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertIn("resumed run at year %d, " % stopped,
                      read(os.path.join(folder, "pool.log")).decode())
        with tempfile.TemporaryDirectory() as direct:
            whole = subprocess.run([quibrun(), *runargs(1, years, settings)], cwd=direct,
                                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            self.assertEqual(whole.returncode, 0, whole.stderr)
            self.assertEqual(kept(folder), kept(direct))
        self.assertIn("1 run succeeded", script("sweep-parallel", "--report", self.out).stdout)
        # Nothing left to go on with: the report, and no array.
        done = script("sweep-slurm", "--dry-run", "--resume", self.out)
        self.assertEqual((done.returncode, done.stdout),
                         (0, "Nothing to resume in %s/: no run there stopped early\n" % self.out))
        done = script("sweep-slurm", "--dry-run", "--resume", self.out, "-y", "9")
        self.assertEqual((done.returncode, done.stderr),
                         (2, "sweep-slurm: --resume goes on with the runs as they were first "
                          "given: no -y with it\n"))

    def test_second_sweep_adds_its_tasks(self):
        first = self.dryrun("-y", "3", "1", "2")
        for index in (0, 1):
            self.assertEqual(self.task(first, index).returncode, 0)
        second = self.dryrun("-y", "3", "-s", "-ms20", "2")
        self.assertIn("--array=0-0", second)
        self.assertEqual(second[-3:], [os.path.join(self.out, "sweep.sbatch"), self.out, "3"])
        self.assertEqual(self.task(second, 0).returncode, 0)
        self.assertEqual(read(os.path.join(self.out, "runs")), b"rnd1\nrnd2\nms20-rnd2\n")
        checkrun(self, os.path.join(self.out, "ms20-rnd2"), 2, 3, ["-ms20"])
        report = script("sweep-parallel", "--report", self.out, "3")
        self.assertEqual(report.returncode, 0, report.stderr)
        self.assertIn("1 run succeeded", report.stdout)
        self.assertIn("All 3 runs succeeded", script("sweep-parallel", "--report",
                                                     self.out).stdout)

    def test_usage_errors_submit_nothing(self):
        afile = os.path.join(self.tmp, "a file")
        percent = os.path.join(self.tmp, "100%")
        for folder in (afile, percent):
            with open(folder, "w") as f:
                f.write("kept")
        cases = [
            (["-s", "-rnd1", "1"], "sets -rnd and -yrs"),
            (["-j", "0", "1"], "-j wants"),
            (["--wait"], "no seeds"),
            (["-s", "-ms8\n-ms20", "1"], "a newline in settings"),
            (["-s", "-ms8 -ms0", "1"], refusal("-ms0")),
            (["-o", afile, "1"], "is not a folder"),
            # Slurm would expand %j and the like, or with a backslash lose the
            # output file, also for one in the folder's path.
            (["-o", os.path.join(self.tmp, "out%j"), "1"], "Slurm would read the % or"),
            (["-o", os.path.join(percent, "..", "out"), "1"], "Slurm would read the % or"),
            (["-o", os.path.join(self.tmp, "back\\slash"), "1"], "Slurm would read the % or"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = script("sweep-slurm", "--dry-run", "--quibrun", quibrun(),
                              "-o", self.out, *args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertEqual(sorted(os.listdir(self.tmp)), ["100%", "a file"])
        os.remove(percent)
        os.mkdir(percent)
        done = script("sweep-slurm", "--dry-run", "--quibrun", quibrun(), "-o", "out", "1",
                      cwd=percent)
        self.assertEqual(done.returncode, 2)
        self.assertIn("Slurm would read the % or \\ in " + percent + "/out as", done.stderr)
        self.assertEqual(os.listdir(percent), [])


class SlurmLocalStop(unittest.TestCase):
    """scripts/slurm-local stop on a cluster folder removed by hand, with
    stand-ins for its daemons: processes named like them whose command
    lines name the folder's files, as the real ones do."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="slurm-local-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.cluster = os.path.join(self.tmp, "cluster")

    def standin(self, name, *args, env=None):
        # Python runs -c and keeps the rest as arguments; argv[0] is the name.
        proc = subprocess.Popen([name, "-c", "import time; time.sleep(600)", *args],
                                executable=sys.executable, env=env, stdin=subprocess.DEVNULL)
        self.addCleanup(proc.wait)
        self.addCleanup(proc.kill)
        return proc

    def test_stop_finds_daemons_of_a_removed_folder(self):
        conf = os.path.join(self.cluster, "slurm.conf")
        ours = [self.standin("munged", "--foreground",
                             "--key-file=%s/munge/munge.key" % self.cluster),
                self.standin("slurmctld", "-D", "-f", conf),
                self.standin("slurmd", "-D", "-N", "localhost", "-f", conf)]
        job = subprocess.Popen(["sleep", "600"], stdin=subprocess.DEVNULL,
                               env=dict(os.environ, SLURM_CONF=conf, SLURM_JOB_ID="1"))
        self.addCleanup(job.wait)
        self.addCleanup(job.kill)
        # Another cluster's, whose folder ends like this one's.
        other = self.standin("slurmd", "-D", "-f", os.path.join(self.tmp, "nest") + conf)
        stopped = script("slurm-local", "stop", self.cluster, timeout=60)
        self.assertEqual(stopped.returncode, 0, stopped.stderr)
        self.assertIn("daemons started there still run", stopped.stdout)
        for proc in ours:
            self.assertEqual(proc.wait(timeout=15), -signal.SIGTERM, proc.args[0])
        self.assertEqual(job.wait(timeout=15), -signal.SIGKILL)
        self.assertIsNone(other.poll())
        self.assertFalse(os.path.exists(self.cluster))

    def test_stop_without_a_cluster(self):
        stopped = script("slurm-local", "stop", self.cluster)
        self.assertEqual(stopped.returncode, 0, stopped.stderr)
        self.assertIn("nothing in", stopped.stdout)
        os.mkdir(self.cluster)
        stopped = script("slurm-local", "stop", self.cluster)
        self.assertEqual(stopped.returncode, 1)
        self.assertIn("not made by slurm-local start", stopped.stderr)
        self.assertTrue(os.path.isdir(self.cluster))


if __name__ == "__main__":
    unittest.main()
