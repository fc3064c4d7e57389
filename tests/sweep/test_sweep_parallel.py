# scripts/sweep-parallel with the real quibrun: a sweep of seeds and
# settings gives the same runs as quibrun run by hand, a failed or stopped
# run fails the sweep, arguments reach quibrun word for word, bad usage and
# settings that quibrun refuses or that set one option twice stop it before
# any run, it tells how far it is (in place on a terminal, as lines
# otherwise), a second sweep into the same folder adds to it, and a sweep
# stopped partway and resumed ends as the one never stopped.
import fcntl
import json
import os
import pty
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from sweepcheck import (FAKERUNS, POOLBLOCK, SCRIPTS, checkfakereport, checkrun, fakequibrun,
                        kept, quibrun, quibruns, read, refusal, runningquibrun, script,
                        stopquibruns, yearsdone)
from test_sweep_summary import table

YEARS = 50
SEEDS = (1, 2, 3, 4)
# The progress line: runs done of all, failed, then once there are years
# the years a second and the time left.
PROGRESS = r"(\d+) of (\d+) runs? done  (\d+) failed(?:  \d+ years/s  \d+:\d\d:\d\d left)?"


def onterminal(args, timeout=120):
    """Runs args with standard output on a pseudo-terminal of 80 columns;
    returns the exit status, the bytes written there, and standard error."""
    master, slave = pty.openpty()
    mode = termios.tcgetattr(slave)
    mode[1] &= ~termios.ONLCR  # the bytes as written
    termios.tcsetattr(slave, termios.TCSANOW, mode)
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
    with tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=slave, stderr=err,
                                start_new_session=True)
        os.close(slave)
        out = bytearray()
        end = time.monotonic() + timeout
        while True:
            ready, _, _ = select.select([master], [], [], max(0, end - time.monotonic()))
            if not ready:  # hangs
                proc.kill()
                break
            try:
                data = os.read(master, 65536)
            except OSError:  # every writer gone
                break
            if not data:
                break
            out += data
        os.close(master)
        status = proc.wait(timeout=30)
        err.seek(0)
        return status, bytes(out), err.read().decode()


class SweepParallel(unittest.TestCase):
    def setUp(self):
        if not shutil.which("parallel"):
            self.fail("GNU parallel is not installed (apt-get install parallel)")
        self.tmp = tempfile.mkdtemp(prefix="sweep-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.out = os.path.join(self.tmp, "out")

    def sweep(self, *args):
        return script("sweep-parallel", "--quibrun", quibrun(), "-o", self.out, *args)

    def test_runs_match_direct_runs(self):
        # Two settings, the first with the default pool size, times four seeds.
        settings = {"ms20": ["-ms20"], "g12_ms8": ["-g12", "-ms8"]}
        done = self.sweep("-j", "4", "-y", str(YEARS), "-s", "-ms20 -g12,-ms8", "--",
                          *map(str, SEEDS))
        self.assertEqual(done.returncode, 0, done.stderr)
        names = ["%s-rnd%d" % (s, seed) for s in settings for seed in SEEDS]
        self.assertEqual(read(os.path.join(self.out, "runs")).decode().split(), names)
        for prefix, options in settings.items():
            for seed in SEEDS:
                checkrun(self, os.path.join(self.out, "%s-rnd%d" % (prefix, seed)), seed,
                         YEARS, options)

    def test_options_that_only_begin_alike_are_two(self):
        # -d and -day, -e0 and -e1 (whose values follow the digit): each
        # combination sets every option once.
        done = self.sweep("-y", "3", "-s", "-d10,-day3 -e01,-e11", "5")
        self.assertEqual(done.returncode, 0, done.stderr)
        checkrun(self, os.path.join(self.out, "d10_day3-rnd5"), 5, 3, ["-d10", "-day3"])
        checkrun(self, os.path.join(self.out, "e01_e11-rnd5"), 5, 3, ["-e01", "-e11"])

    def test_progress_on_a_terminal(self):
        # Runs one after another that write a year every twentieth of a
        # second, so that the line is redrawn while the first runs; each
        # run's line goes above it.
        slow = os.path.join(self.tmp, "slowquibrun")
        with open(slow, "w") as f:
            f.write('#!/bin/bash\nfor arg; do [ "$arg" != -h ] || exit 0; done\n'
                    'echo "new run, options: $*" >pool.log\n'
                    'for ((i = 0; i < 30; i++)); do sleep 0.05; echo "year $i" >>pool.log; done\n')
        os.chmod(slow, 0o755)
        status, out, err = onterminal([os.path.join(SCRIPTS, "sweep-parallel"), "--quibrun", slow,
                                       "-o", self.out, "-j", "1", "-y", "30", "1", "2"])
        self.assertEqual(status, 0, err)
        text = out.decode()
        head, rest = text.split("\n", 1)
        self.assertEqual(head, "Running 2 runs of 30 years, 1 at a time, in %s/" % self.out)
        # Every progress line is drawn in place, never ended by a newline.
        drawn = re.findall(r"\r(%s)\x1b\[K" % PROGRESS, rest)
        self.assertEqual(len(drawn), len(re.findall("runs done", rest)), text)
        self.assertNotRegex(rest, r"left\n|failed\n")
        self.assertEqual(drawn[0][1:4], ("0", "2", "0"))
        self.assertIn("years/s", "".join(d[0] for d in drawn if d[1] == "0"), text)
        # Each run's line: the progress line erased, the run's line, the
        # progress line again, counted on.
        for k, name in ((1, "rnd1"), (2, "rnd2")):
            self.assertRegex(rest, r"\r\x1b\[Kdone    %s\n\r%d of 2 runs done  0 failed  \d+ "
                             r"years/s  \d+:\d\d:\d\d left\x1b\[K" % (name, k))
        # The line is gone at the end; the report follows on its row.
        self.assertTrue(rest.endswith("\r\x1b[KAll 2 runs succeeded; results in %s/\n"
                                      % self.out), text)

    def test_progress_lines_when_not_a_terminal(self):
        done = script("sweep-parallel", "--quibrun", fakequibrun(self.tmp), "-o", self.out,
                      "-y", "5", "-s", " ".join(FAKERUNS), "1")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNotRegex(done.stdout, "[\r\x1b]")
        lines = done.stdout.split("\n")
        self.assertEqual(lines[0], "Running %d runs of 5 years, %d at a time, in %s/"
                         % (len(FAKERUNS), len(os.sched_getaffinity(0)), self.out))
        self.assertEqual(lines[-1], "")
        # A run's line, then how far the sweep is, for every run.
        runs, progress = lines[1:-1:2], lines[2:-1:2]
        self.assertEqual(len(runs), len(FAKERUNS))
        self.assertEqual(len(progress), len(FAKERUNS))
        for k, (run, line) in enumerate(zip(runs, progress), 1):
            ok = sum(r.startswith("done ") for r in runs[:k])
            self.assertRegex(run, r"^(done   |FAILED |STOPPED) \S+-rnd1")
            match = re.fullmatch(PROGRESS, line)
            self.assertIsNotNone(match, line)
            self.assertEqual(match.group(1, 2, 3), (str(ok), str(len(FAKERUNS)), str(k - ok)))

    def test_one_run_is_one_run(self):
        done = self.sweep("-y", "1", "-j", "2", "3")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.split("\n")
        self.assertEqual(lines[:2], ["Running 1 run of 1 year, 2 at a time, in %s/" % self.out,
                                     "done    rnd3"])
        self.assertRegex(lines[2], r"^1 of 1 run done  0 failed  \d+ years/s  0:00:00 left$")
        self.assertEqual(lines[3:], ["1 run succeeded; results in %s/" % self.out, ""])
        checkrun(self, os.path.join(self.out, "rnd3"), 3, 1, [])

    def test_failed_run_fails_the_sweep(self):
        # -x85 passes quibrun's check of values but not its check of the field.
        done = self.sweep("-y", "3", "-s", "-ms20 -x85", "7")
        self.assertEqual(done.returncode, 1)
        self.assertIn("x85-rnd7 (status 1)", done.stderr)
        self.assertNotIn("ms20-rnd7", done.stderr)
        checkrun(self, os.path.join(self.out, "ms20-rnd7"), 7, 3, ["-ms20"])
        self.assertNotEqual(read(os.path.join(self.out, "x85-rnd7", "status")), b"0\n")

    def test_stopped_and_failed_runs_are_told_apart(self):
        done = script("sweep-parallel", "--quibrun", fakequibrun(self.tmp), "-o", self.out,
                      "-y", "5", "-s", " ".join(FAKERUNS), "1")
        self.assertEqual(done.returncode, 1, done.stderr)
        checkfakereport(self, done.stderr, self.out)
        self.assertIn("STOPPED stat143_done4-rnd1 (stopped after 4 of 5 years, status 143)",
                      done.stdout)
        self.assertIn("FAILED  stat1_done5-rnd1 (status 1)", done.stdout)
        self.assertIn("done    stat0_done5-rnd1", done.stdout)

    def test_signalled_runs_are_reported_stopped(self):
        # Runs far too long to end by themselves, each stopped by a signal
        # once its log has a year: one of them to quibrun alone, the other
        # as Ctrl-C sends it to the sweep (which then stops its runs).
        years = 100000000
        self.addCleanup(stopquibruns, self.tmp)
        for signum, whom in ((signal.SIGTERM, "run"), (signal.SIGINT, "sweep")):
            with self.subTest(whom=whom):
                out = os.path.join(self.tmp, whom)
                sweep = subprocess.Popen(
                    [os.path.join(SCRIPTS, "sweep-parallel"), "--quibrun", quibrun(), "-o", out,
                     "-y", str(years), "1"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, text=True, start_new_session=True)
                self.addCleanup(sweep.kill)
                folder = os.path.join(out, "rnd1")
                pid = runningquibrun(folder)
                if whom == "run":
                    os.kill(pid, signum)
                else:
                    os.killpg(sweep.pid, signum)
                stdout, stderr = sweep.communicate(timeout=60)
                self.assertEqual(sweep.returncode, 1, stderr)
                # Today's quibrun ends with 0 when signalled, its log short.
                status = read(os.path.join(folder, "status")).decode().strip()
                self.assertIn(status, ("0", "143"))
                why = "stopped after %d of %d years, status %s" % (yearsdone(folder), years,
                                                                    status)
                self.assertIn("1 of 1 run failed or was stopped", stderr)
                self.assertIn("%s (%s)\n" % (folder, why), stderr)
                if whom == "run":
                    self.assertIn("STOPPED rnd1 (%s)" % why, stdout)
                self.assertRegex(read(os.path.join(folder, "pool")).decode(),
                                 r"\A(?:%s){24}\Z" % POOLBLOCK)

    def test_stopped_sweep_resumes_as_the_uncut_one(self):
        # Three runs two at a time, the whole sweep signalled (as Ctrl-C or
        # a batch system sends it) once the first has a year, so that the
        # third never starts. --resume goes on with them: pools, year lines
        # and tables as the sweep that was never stopped made them.
        args = ["-j", "2", "-y", "3000", "-s", "-x200,-y200,-g48,-mon2", "--", "1", "2", "3"]
        whole = os.path.join(self.tmp, "whole")
        done = script("sweep-parallel", "--quibrun", quibrun(), "-o", whole, *args)
        self.assertEqual(done.returncode, 0, done.stderr)
        names = read(os.path.join(whole, "runs")).decode().split()
        again = script("sweep-parallel", "--resume", whole)
        self.assertEqual((again.returncode, again.stdout),
                         (0, "Nothing to resume in %s/: no run there stopped early\n"
                          "All 3 runs succeeded; results in %s/\n" % (whole, whole)))

        self.addCleanup(stopquibruns, self.tmp)
        for signum in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=signum.name):
                out = os.path.join(self.tmp, signum.name)
                sweep = subprocess.Popen(
                    [os.path.join(SCRIPTS, "sweep-parallel"), "--quibrun", quibrun(), "-o", out,
                     *args], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                    stderr=subprocess.PIPE, start_new_session=True)
                self.addCleanup(sweep.kill)
                runningquibrun(os.path.join(out, names[0]))
                os.killpg(sweep.pid, signum)
                sweep.communicate(timeout=60)
                end = time.monotonic() + 60
                while quibruns(quibrun(), out + "/") and time.monotonic() < end:
                    time.sleep(0.05)
                self.assertFalse(os.path.exists(os.path.join(out, names[2], "pool.log")))
                cut = [n for n in names[:2] if yearsdone(os.path.join(out, n)) < 3000]
                self.assertTrue(cut)

                resumed = script("sweep-parallel", "--resume", out, "--summary")
                self.assertEqual(resumed.returncode, 0, resumed.stdout + resumed.stderr)
                self.assertTrue(resumed.stdout.startswith(
                    "Resuming %d runs, %d at a time, in %s/\n"
                    % (len(cut) + 1, len(os.sched_getaffinity(0)), out)), resumed.stdout)
                self.assertIn("All 3 runs succeeded", resumed.stdout)
                for name in names:
                    self.assertEqual(kept(os.path.join(out, name)),
                                     kept(os.path.join(whole, name)), name)
                for name in cut:
                    self.assertIn(b"\nresumed run at year ",
                                  read(os.path.join(out, name, "pool.log")))
                self.assertEqual([(r["status"], r["years_completed"])
                                  for r in table(out, ["x", "y", "g", "mon"])],
                                 [("done", "3000")] * 3)

    def test_resume_refuses_what_it_cannot_go_on_with(self):
        # A run of an older sweep, which gave no -res1, stopped at year 2.
        old = os.path.join(self.out, "rnd1")
        os.makedirs(old)
        with open(os.path.join(self.out, "runs"), "w") as f:
            f.write("rnd1\n")
        with open(os.path.join(old, "args"), "wb") as f:
            f.write(b"quibrun\0-rnd1\0-yrs5\0pool\0")
        with open(os.path.join(old, "status"), "w") as f:
            f.write("143\n")
        cases = [
            (["--resume", self.out, "1"], "--resume goes on with the runs as they were first "
                                          "given: no seeds with it"),
            (["--resume", self.out, "-y", "9"], "no -y with it"),
            (["--resume", self.tmp], "--resume: %s is no sweep folder" % self.tmp),
            (["--resume", self.out], "%s ran without -res1, so it cannot go on where it stopped"
             % old),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = script("sweep-parallel", *args)
                self.assertEqual(done.returncode, 2, done.stdout)
                self.assertTrue(done.stderr.startswith("sweep-parallel: "), done.stderr)
                self.assertIn(message, done.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), ["rnd1", "runs"])

    def test_arguments_reach_quibrun_literally(self):
        # A program that records its arguments, at a path and with an output
        # folder that a shell would take apart.
        odd = os.path.join(self.tmp, "it's a $(touch pwned) `dir`; \"x\"")
        os.makedirs(odd)
        recorder = os.path.join(odd, "record args")
        # The sweep first shows the settings to it with -h: nothing to record
        # then. A run writes the log of three years that the sweep looks for.
        with open(recorder, "w") as f:
            f.write("#!%s\nimport json, sys\nif '-h' not in sys.argv:\n"
                    "    json.dump(sys.argv[1:], open('argv', 'w'))\n"
                    "    open('pool.log', 'w').write('new run, options: x\\n' + 'year 0\\n' * 3)\n"
                    % sys.executable)
        os.chmod(recorder, 0o755)
        open(os.path.join(self.tmp, "decoy"), "w").close()
        hostile = ["-ms8;touch${IFS}pwned", "-g$(touch${IFS}pwned)", "-x`touch${IFS}pwned`",
                   "-y'\"\\", "-d*", "-e0|touch${IFS}pwned&&"]
        out = os.path.join(odd, "out $HOME")
        done = script("sweep-parallel", "--quibrun", recorder, "-o", out, "-y", "3",
                      "-s", " ".join(hostile[:3]), "-s", ",".join(hostile[3:]), "5",
                      env=dict(os.environ, HOME="/nonexistent"))
        self.assertEqual(done.returncode, 0, done.stderr)
        runs = read(os.path.join(out, "runs")).decode().split()
        self.assertEqual(len(runs), 3)
        seen = sorted(json.loads(read(os.path.join(out, name, "argv"))) for name in runs)
        self.assertEqual(seen, sorted(["-rnd5", "-yrs3", "-res1", "-csv1", h, *hostile[3:], "pool"]
                                      for h in hostile[:3]))
        for folder, _, files in os.walk(self.tmp):
            self.assertNotIn("pwned", files, folder)

    def test_usage_errors_stop_before_any_run(self):
        cases = [
            ([], "no seeds"),
            (["x"], "a seed is a number"),
            (["32768"], "a seed is a number"),
            (["3", "03"], "seed 03 given twice"),
            (["-y", "0", "1"], "-y wants"),
            (["-j", "none", "1"], "-j wants"),
            (["-s", "-rnd5", "1"], "sets -rnd and -yrs"),
            (["-s", "-yrs9", "1"], "sets -rnd and -yrs"),
            (["-s", "-res0", "1"], "runs quibrun with -res1 -csv1 itself"),
            (["-s", "-ms8 -csv0", "1"], "runs quibrun with -res1 -csv1 itself"),
            (["-s", "pool2", "1"], "not an option"),
            (["-s", "-ms8,,-g3", "1"], "not an option"),
            (["-s", " ", "1"], "at least one setting"),
            (["-s", "-ms8 -ms8", "1"], "share the folder ms8-rnd1"),
            # quibrun would run -ms8 alone, in a folder named for both.
            (["-s", "-ms4,-ms8", "1"], "sweep-parallel: -ms4 and -ms8 both set -ms (quibrun would "
                                       "take -ms8 alone): set each option once per run\n"),
            (["-s", "-g12 -g20", "-s", "-x160,-y60 -ms8,-g30", "1"],
             "-g12 and -g30 both set -g (quibrun would take -g30 alone)"),
            (["-s", "-day3,-mon2,-day6", "1"], "-day3 and -day6 both set -day"),
            (["-ms8", "1"], "unknown option -ms8"),
            (["-s"], "-s needs a value"),
            # read would take the first line alone.
            (["-s", "-ms8\n-ms20", "1"], "a newline in settings"),
            (["-s", "-g12 -log0", "1"], "keeps every run's log"),
            # What quibrun refuses, in its own words, whichever combination.
            (["-s", "-ms8 -ms0", "1"], "-yrs50 -ms0: " + refusal("-ms0")),
            (["-s", "-g12 -g20", "-s", "-ms8 -ms101", "1"],
             "-yrs50 -g12 -ms101: " + refusal("-ms101")),
            (["-s", "-nosuch1", "1"], refusal("-nosuch1")),
            (["-y", "99999999999", "1"], refusal("-yrs99999999999")),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                done = self.sweep(*args)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(self.out))
        done = script("sweep-parallel", "--quibrun", os.path.join(self.tmp, "none"), "1")
        self.assertEqual(done.returncode, 2)
        self.assertIn("not an executable program", done.stderr)
        with open(self.out, "w") as f:
            f.write("a file")
        done = self.sweep("1")
        self.assertEqual(done.returncode, 2)
        self.assertIn("-o %s is not a folder" % self.out, done.stderr)
        self.assertEqual(read(self.out), b"a file")

    def test_value_with_text_after_its_digits_is_refused(self):
        # Needs a quibrun that refuses such values: today's reads -ms1e2 as 1.
        for setting in ("-ms1e2", "-g12x"):
            with self.subTest(setting=setting):
                done = self.sweep("-y", "3", "-s", setting, "1")
                self.assertEqual(done.returncode, 2, done.stdout)
                self.assertRegex(done.stderr, r"quibrun refuses .*%s\b.*is not an integer"
                                 % re.escape(setting))
                self.assertFalse(os.path.exists(self.out))

    def test_second_sweep_adds_to_the_folder(self):
        # The first sweep's failed run is its own: the second reports only
        # its runs, while --report of the folder covers both.
        first = self.sweep("-y", "3", "-s", "-x85", "1")
        self.assertEqual(first.returncode, 1)
        second = self.sweep("-y", "3", "-s", "-ms20", "1")
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertIn("1 run succeeded", second.stdout)
        self.assertEqual(read(os.path.join(self.out, "runs")), b"x85-rnd1\nms20-rnd1\n")
        checkrun(self, os.path.join(self.out, "ms20-rnd1"), 1, 3, ["-ms20"])
        log = read(os.path.join(self.out, "joblog")).decode().splitlines()
        self.assertEqual([line.split("\t")[-1].split()[-1] for line in log[1:]],
                         ["x85-rnd1", "ms20-rnd1"])
        self.assertTrue(log[0].startswith("Seq"), log)
        whole = script("sweep-parallel", "--report", self.out)
        self.assertEqual(whole.returncode, 1)
        self.assertIn("1 of 2 runs failed", whole.stderr)
        self.assertIn("x85-rnd1 (status 1)", whole.stderr)
        last = script("sweep-parallel", "--report", self.out, "2")
        self.assertEqual(last.returncode, 0, last.stderr)
        self.assertIn("1 run succeeded", last.stdout)

    def test_existing_run_folder_is_left_alone(self):
        # quibrun would continue from the pool there and append to its log.
        os.makedirs(os.path.join(self.out, "rnd2"))
        with open(os.path.join(self.out, "rnd2", "pool"), "w") as f:
            f.write("old")
        done = self.sweep("-y", "3", "1", "2")
        self.assertEqual(done.returncode, 2)
        self.assertIn("rnd2 already exists", done.stderr)
        self.assertEqual(sorted(os.listdir(self.out)), ["rnd2"])
        self.assertEqual(read(os.path.join(self.out, "rnd2", "pool")), b"old")


if __name__ == "__main__":
    unittest.main()
