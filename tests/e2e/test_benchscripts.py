# The benchmark scripts against stand-in builds whose programs print fixed
# figures, so that nothing is timed: make bench's table with both default
# years and its scaling rows, the comparison of a build from before the
# benchmarks' names changed with one after, and jobscurve's ceiling of
# independent -j1 runs. And the benchmark program's own names, where built.
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

from locate import ROOT

SCRIPTS = os.path.join(ROOT, "scripts")
DEADLINE = 120.0

# A benchmark program: writes its benchmarks' figures where
# --benchmark_out says, each time the same.
BENCH = r'''#!%s
import json, sys
names = %r
out = [a.split("=", 1)[1] for a in sys.argv if a.startswith("--benchmark_out=")][0]
rows = []
for i, n in enumerate(names):
    for kind in ("iteration", "aggregate"):
        rows.append({"run_name": n, "run_type": kind, "aggregate_name": "median",
                     "real_time": 100.0 * (i + 1), "time_unit": "us",
                     "items_per_second": 1e6 * (i + 1), "bytes/year": 1000.0})
json.dump({"benchmarks": rows}, open(out, "w"))
'''

# quibscalebench: ns per snail-step and peak KB.
SCALE = "#!/bin/sh\necho 2.50 4096\n"

# quibrun: notes its options and folder, writes the pool it was asked for.
RUN = r'''#!%s
import json, os, sys
with open(os.environ["STUBLOG"], "a") as f:
    f.write(json.dumps([os.getcwd(), sys.argv[1:]]) + "\n")
open(sys.argv[-1], "w").close()
'''


def program(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def benchbuild(folder, year_names):
    program(os.path.join(folder, "bench", "quibbench"), BENCH % (sys.executable, year_names))
    program(os.path.join(folder, "bench", "quibttybench"),
            BENCH % (sys.executable, [n for n in year_names if "undrawn" not in n]))
    program(os.path.join(folder, "bench", "quibgfxbench"), BENCH % (sys.executable, ["gfxyear"]))
    program(os.path.join(folder, "quibrunbench"),
            BENCH % (sys.executable, ["unrecordedyear", "recordedyear"]))
    program(os.path.join(folder, "quibscalebench"), SCALE)


OLD = ["defaultyear", "year/day:30"]
NEW = ["drawnyear", "undrawnyear", "drawnyear/day:30"]


class Scripts(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="quibbenchscripts")
        self.addCleanup(shutil.rmtree, self.work, True)

    def script(self, name, *args, env=None):
        r = subprocess.run([sys.executable, os.path.join(SCRIPTS, name)] + list(args),
                           cwd=self.work, capture_output=True, text=True, timeout=DEADLINE,
                           env=env, stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stderr), (0, ""), name)
        return r.stdout.splitlines()

    def test_benchtable_shows_both_years_and_the_scaling_rows(self):
        # A build folder named as make bench names it, from the checkout.
        benchbuild(os.path.join(self.work, "build"), NEW)
        lines = self.script("benchtable", "build", "1")
        rows = [l.split("  ")[0] for l in lines]
        for row in ("core, drawnyear", "core, undrawnyear", "core, drawnyear/day:30",
                    "quibrun, unrecordedyear", "text, drawnyear"):
            self.assertIn(row, rows)
        self.assertNotIn("text, undrawnyear", rows)
        scaled = [l for l in lines if l.startswith("80x30 -d10 ")]
        self.assertEqual(len(scaled), 1)
        self.assertEqual(scaled[0].split()[-3:], ["2.5", "4.0", "MB"])

    def test_benchcompare_matches_old_names_with_new(self):
        benchbuild(os.path.join(self.work, "old"), OLD)
        benchbuild(os.path.join(self.work, "new"), NEW)
        lines = self.script("benchcompare", "old", "new", "1")
        rows = {tuple(l.split()[:2]): l.split() for l in lines}
        # The old build's first year is the new one's first, its second the
        # new one's third: the ratio of their figures.
        self.assertEqual(rows[("quibbench", "drawnyear")][-1], "1.000")
        self.assertEqual(rows[("quibbench", "drawnyear/day:30")][-1], "%.3f" % (3 / 2))
        self.assertEqual(rows[("quibbench", "undrawnyear")][3], "-")
        self.assertNotIn(("quibbench", "defaultyear"), rows)

    def test_jobscurve_runs_the_ceiling_of_independent_runs(self):
        build = os.path.join(self.work, "build")
        program(os.path.join(build, "quibrun"), RUN % sys.executable)
        log = os.path.join(self.work, "runs")
        env = dict(os.environ, STUBLOG=log)
        lines = self.script("jobscurve", "--runs", "1", "--years", "2", "--jobs", "1,2,4", "--",
                            "-g240", "-mon10", env=env)
        head = lines.index(next(l for l in lines if l.split()[:1] == ["-j"]))
        self.assertEqual(lines[head].split(), ["-j", "years/s", "x", "-j1", "ceiling", "share"])
        self.assertEqual([l.split()[0] for l in lines[head + 1:]], ["1", "2", "4"])
        with open(log) as f:
            runs = [json.loads(l) for l in f]
        common = ["-rnd1", "-log0", "-yrs2"]
        crews = [r for r in runs if r[1] != common + ["-j1", "-g240", "-mon10", "pool"]]
        self.assertEqual([r[1] for r in crews],
                         [common + ["-j%d" % n, "-g240", "-mon10", "pool"] for n in (2, 4)])
        # Beside one -j1 run for -j1 itself, one for each thread of each
        # crew, each in a folder of its own.
        alone = [r[0] for r in runs if r not in crews]
        self.assertEqual(len(alone), 1 + 2 + 4)
        self.assertEqual(len(set(alone[1:3])), 2)
        self.assertEqual(len(set(alone[3:])), 4)


@unittest.skipUnless(os.environ.get("QUIBBENCH"), "no benchmarks in this build")
class Names(unittest.TestCase):
    def test_the_default_year_is_timed_drawn_and_undrawn(self):
        r = subprocess.run([os.environ["QUIBBENCH"], "--benchmark_list_tests"],
                           capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout.split(), NEW)


if __name__ == "__main__":
    unittest.main()
