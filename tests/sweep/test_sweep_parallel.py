# scripts/sweep-parallel with the real quibrun: a sweep of seeds and
# settings gives the same runs as quibrun run by hand, a failed run fails
# the sweep, arguments reach quibrun word for word, and bad usage stops it
# before any run.
import json
import os
import shutil
import sys
import tempfile
import unittest

from sweepcheck import checkrun, quibrun, read, script

YEARS = 50
SEEDS = (1, 2, 3, 4)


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

    def test_failed_run_fails_the_sweep(self):
        done = self.sweep("-y", "3", "-s", "-ms20 -nosuch1", "7")
        self.assertEqual(done.returncode, 1)
        self.assertIn("nosuch1-rnd7", done.stderr)
        self.assertNotIn("ms20-rnd7", done.stderr)
        checkrun(self, os.path.join(self.out, "ms20-rnd7"), 7, 3, ["-ms20"])
        self.assertNotEqual(read(os.path.join(self.out, "nosuch1-rnd7", "status")), b"0\n")

    def test_arguments_reach_quibrun_literally(self):
        # A program that records its arguments, at a path and with an output
        # folder that a shell would take apart.
        odd = os.path.join(self.tmp, "it's a $(touch pwned) `dir`; \"x\"")
        os.makedirs(odd)
        recorder = os.path.join(odd, "record args")
        with open(recorder, "w") as f:
            f.write("#!%s\nimport json, sys\njson.dump(sys.argv[1:], open('argv', 'w'))\n"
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
        self.assertEqual(seen, sorted(["-rnd5", "-yrs3", h, *hostile[3:], "pool"]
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
            (["-s", "pool2", "1"], "not an option"),
            (["-s", "-ms8,,-g3", "1"], "not an option"),
            (["-s", " ", "1"], "at least one setting"),
            (["-s", "-ms8 -ms8", "1"], "share the folder ms8-rnd1"),
            (["-ms8", "1"], "unknown option -ms8"),
            (["-s"], "-s needs a value"),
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
