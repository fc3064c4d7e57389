# scripts/sweep-slurm on a real one-node Slurm (scripts/slurm-local, in a
# temporary folder, stopped again whatever happens): an array of four runs
# waited for gives the same runs as quibrun by hand and is told run by run
# as it goes, a cancelled run is told from a whole one, Ctrl-C ends the
# waiting, not the tasks, and runs that their time limit cuts go on with
# --resume to end as the sweep never cut. Then slurm-local stop on a cluster whose folder was
# removed by hand. Needs QUIB_SLURM=1 (scripts/slurm-test sets it);
# QUIB_SLURM=0 skips it, and nothing else does.
import os
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from sweepcheck import (SCRIPTS, checkrun, kept, quibrun, read, runningquibrun, script,
                        stopquibruns, yearsdone)
from test_sweep_summary import table

YEARS = 50
SEEDS = (1, 2, 3, 4)


def stopcluster(cluster):
    stopped = script("slurm-local", "stop", cluster, timeout=120)
    if stopped.returncode != 0:
        raise AssertionError("slurm-local stop failed:\n" + stopped.stderr)


def startcluster(cls):
    """Starts a cluster in a new temporary folder for the class cls."""
    gate = os.environ.get("QUIB_SLURM")
    if gate == "0":
        raise unittest.SkipTest("QUIB_SLURM=0: the Slurm sweep is not tested")
    if gate != "1":
        raise AssertionError("QUIB_SLURM is %r: set it to 1 to test on a local Slurm "
                             "(scripts/slurm-test does) or to 0 to skip on purpose" % gate)
    cls.tmp = tempfile.mkdtemp(prefix="sweep-slurm-")
    cls.addClassCleanup(shutil.rmtree, cls.tmp, ignore_errors=True)
    cls.cluster = os.path.join(cls.tmp, "cluster")
    # Registered first, so the daemons stop even when start fails halfway.
    cls.addClassCleanup(stopcluster, cls.cluster)
    started = script("slurm-local", "start", cls.cluster, timeout=120)
    if started.returncode != 0:
        raise AssertionError("slurm-local start failed:\n" + started.stderr)
    cls.env = dict(os.environ, SLURM_CONF=os.path.join(cls.cluster, "slurm.conf"))


def clusterprocesses(cluster):
    """The pids of processes whose command line or SLURM_CONF names the
    cluster's folder: its daemons and jobs."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                words = f.read().decode(errors="replace").split("\0")
            with open("/proc/%s/environ" % entry, "rb") as f:
                env = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        if (any(w.startswith(cluster + "/") or w.endswith("=" + cluster + "/munge/munge.key")
                for w in words) or "SLURM_CONF=%s/slurm.conf" % cluster in env):
            found.append(int(entry))
    return found


def command(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return None


class SweepSlurm(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        startcluster(cls)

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
        # Each run as it ended, with how far the sweep was then.
        for name in names:
            self.assertIn("\ndone    %s\n" % name, done.stdout)
        self.assertRegex(done.stdout, r"\n4 of 4 runs done  0 failed  \d+ years/s  \d+:\d\d:\d\d "
                         r"left\nJob array ended \(sbatch status 0\)\n")
        # One Slurm output file per task, each naming its own run.
        outputs = sorted(f for f in os.listdir(self.out) if f.startswith("slurm-"))
        self.assertEqual(len(outputs), 4, outputs)
        for index, name in enumerate(names):
            [path] = [f for f in outputs if f.endswith("_%d.out" % index)]
            self.assertIn("task %d: %s ended with status 0" % (index, name),
                          read(os.path.join(self.out, path)).decode())
        for seed in SEEDS:
            checkrun(self, os.path.join(self.out, "rnd%d" % seed), seed, YEARS, [])

    def test_time_limit_cuts_and_resume_goes_on(self):
        # Runs of a year a second under a limit of a minute, whose signal is
        # due from the start: each task saves and stops at Slurm's next look,
        # and --resume goes on until every run has its years, each as the
        # same sweep run uncut on this machine meanwhile.
        years = 45
        args = ["-y", str(years), "-s", "-pau1", "--", "1", "2"]
        whole = self.out + "-whole"
        uncut = subprocess.Popen([os.path.join(SCRIPTS, "sweep-parallel"), "--quibrun", quibrun(),
                                  "-o", whole, *args], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(uncut.kill)
        done = self.sweep("--sbatch", "--time=1", *args)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        names = ["pau1-rnd1", "pau1-rnd2"]
        for name in names:
            self.assertIn("\nSTOPPED %s (stopped after " % name, done.stdout)
        rounds = 1
        while done.returncode and rounds < 12:
            done = script("sweep-slurm", "--wait", "--summary", "--resume", self.out, "--sbatch",
                          "--time=1", env=self.env)
            self.assertIn(done.returncode, (0, 1), done.stdout + done.stderr)
            rounds += 1
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("All 2 runs succeeded", done.stdout)
        out, err = uncut.communicate(timeout=120)
        self.assertEqual(uncut.returncode, 0, out + err)

        for name in names:
            self.assertEqual(kept(os.path.join(self.out, name)), kept(os.path.join(whole, name)))
        self.assertEqual([(r["status"], r["years_completed"])
                          for r in table(self.out, ["pau"])],
                         [("done", str(years))] * 2)

    def test_failed_task_fails_the_wait(self):
        done = self.sweep("-y", "3", "-s", "-ms20 -x85", "5")
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("x85-rnd5 (status 1)", done.stderr)
        self.assertIn("\nFAILED  x85-rnd5 (status 1): ", done.stdout)
        self.assertRegex(done.stdout, r"\n1 of 2 runs done  1 failed[^\n]*\nJob array ended")
        checkrun(self, os.path.join(self.out, "ms20-rnd5"), 5, 3, ["-ms20"])

    def test_summary_job_follows_the_array(self):
        # Without --wait: the summary is a job of its own, started by Slurm
        # once every task ended, the failed one too.
        done = script("sweep-slurm", "--summary", "--quibrun", quibrun(), "-o", self.out,
                      "-y", "3", "-s", "-ms20 -x85", "5", env=self.env)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertIn("The summary job writes %s/summary.csv" % self.out, done.stdout)
        table = os.path.join(self.out, "summary.csv")
        end = time.monotonic() + 120
        while not os.path.exists(table) and time.monotonic() < end:
            time.sleep(0.2)
        rows = read(table).decode().splitlines()
        self.assertEqual([r.split(",")[0] for r in rows[1:]], ["ms20-rnd5", "x85-rnd5"])
        self.assertIn(",done,0,2,", rows[1])
        self.assertIn(",failed,1,", rows[2])

    def test_cancelled_task_is_reported_stopped(self):
        # A second sweep into the folder, so that its tasks start at line 2.
        self.assertEqual(self.sweep("-y", "3", "1").returncode, 0)
        years = 100000000
        self.addCleanup(stopquibruns, self.tmp)
        done = script("sweep-slurm", "--quibrun", quibrun(), "-o", self.out, "-y", str(years),
                      "2", env=self.env)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        job = done.stdout.split("Submitted batch job ")[1].split()[0]
        self.assertIn("--report %s 2" % self.out, done.stdout)
        folder = os.path.join(self.out, "rnd2")
        runningquibrun(folder)
        subprocess.run(["scancel", job], env=self.env, check=True, timeout=30)
        status = os.path.join(folder, "status")
        end = time.monotonic() + 60
        while not os.path.exists(status) and time.monotonic() < end:
            time.sleep(0.2)
        # Today's quibrun ends with 0 when signalled, its log short.
        status = read(status).decode().strip()
        self.assertIn(status, ("0", "143"))
        report = script("sweep-parallel", "--report", self.out, "2")
        self.assertEqual(report.returncode, 1)
        self.assertIn("1 of 1 run failed or was stopped", report.stderr)
        self.assertIn("%s (stopped after %d of %d years, status %s)\n"
                      % (folder, yearsdone(folder), years, status), report.stderr)


    def test_ctrl_c_ends_the_waiting_not_the_tasks(self):
        years = 100000000
        self.addCleanup(stopquibruns, self.tmp)
        sweep = subprocess.Popen(
            [os.path.join(SCRIPTS, "sweep-slurm"), "--wait", "--quibrun", quibrun(), "-o",
             self.out, "-y", str(years), "1"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True, env=self.env, start_new_session=True)
        self.addCleanup(sweep.kill)
        folder = os.path.join(self.out, "rnd1")
        pid = runningquibrun(folder)
        os.killpg(sweep.pid, signal.SIGINT)
        stdout, stderr = sweep.communicate(timeout=60)
        self.assertEqual(sweep.returncode, 130, stdout + stderr)
        self.assertEqual(stderr, "sweep-slurm: stopped waiting; the tasks go on. Report once all "
                         "have ended: %s --report %s 1\n" % (os.path.join(SCRIPTS, "sweep-parallel"),
                                                             self.out))
        # sbatch went with the waiting; the run goes on until cancelled.
        job = stdout.split("Submitted batch job ")[1].split()[0]
        self.assertNotIn("sbatch", map(command, clusterprocesses(self.cluster)))
        os.kill(pid, 0)
        subprocess.run(["scancel", job], env=self.env, check=True, timeout=30)


class StopRemovedCluster(unittest.TestCase):
    """A cluster whose folder was removed by hand, with a job running: start
    in that folder refuses, and stop still ends its daemons and the job."""

    @classmethod
    def setUpClass(cls):
        startcluster(cls)

    def test_stop_after_the_folder_is_gone(self):
        job = subprocess.run(["sbatch", "--wrap", "sleep 600", "--output=/dev/null"],
                             env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(job.returncode, 0, job.stderr)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            state = subprocess.run(["squeue", "-h", "-o", "%T"], env=self.env,
                                   capture_output=True, text=True, timeout=30).stdout.strip()
            if state == "RUNNING":
                break
            time.sleep(0.2)
        self.assertEqual(state, "RUNNING")
        running = clusterprocesses(self.cluster)
        self.assertGreaterEqual(len(running), 4, running)  # munged, slurmctld, slurmd, sleep
        shutil.rmtree(self.cluster)
        again = script("slurm-local", "start", self.cluster, timeout=60)
        self.assertEqual(again.returncode, 1)
        self.assertIn("still run", again.stderr)
        self.assertFalse(os.path.exists(self.cluster))
        stopped = script("slurm-local", "stop", self.cluster, timeout=120)
        self.assertEqual(stopped.returncode, 0, stopped.stdout + stopped.stderr)
        self.assertIn("Slurm stopped", stopped.stdout)
        self.assertEqual(clusterprocesses(self.cluster), [])


if __name__ == "__main__":
    unittest.main()
