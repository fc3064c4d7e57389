# scripts/sweep-summary and --summary of both sweeps: the table of a real
# sweep holds what its logs, tables of years and folders hold, read here on
# their own, and loads into pandas with a number column per option; runs
# that failed, were stopped or never ended are told apart as the report
# tells them; the Slurm array's summary job runs the same table.
import csv
import io
import math
import os
import re
import json
import resource
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as E

from sweepcheck import (FAKERUNS, SCRIPTS, YEARLINE, fakename, fakequibrun, quibrun, read,
                        script)

SPREAD = ["min", "q1", "median", "q3", "max", "diversity"]
COLUMNS = ["run", "settings", "seed", "years_requested", "years_completed", "status",
           "exit_status", "last_year", "top", "avg", "perc", "top_mean_last_tenth",
           "avg_mean_last_tenth", "perc_mean_last_tenth"] + [c + "_mean_last_tenth"
                                                             for c in SPREAD]


def table(outdir, options=()):
    """summary.csv as rows of dicts; checks the header (the options'
    columns after settings) and the line ends."""
    text = read(os.path.join(outdir, "summary.csv")).decode()
    assert "\r" not in text and text.endswith("\n")
    rows = list(csv.reader(io.StringIO(text)))
    header = COLUMNS[:2] + list(options) + COLUMNS[2:]
    assert rows[0] == header, rows[0]
    return [dict(zip(header, r)) for r in rows[1:]]


def expected(folder, name, settings, seed, years, options=()):
    """The row of one whole run, from its pool.log and pool.years.csv;
    options are (name, value) of its options' columns."""
    lines = read(os.path.join(folder, "pool.log")).decode().split("\n")
    rows = [tuple(int(v) for v in YEARLINE.fullmatch(line).groups()) for line in lines[1:-1]]
    tail = rows[-math.ceil(len(rows) / 10):]
    means = ["%.3f" % (sum(r[i] for r in tail) / len(tail)) for i in (1, 2, 3)]
    spread = list(csv.DictReader(io.StringIO(read(os.path.join(folder, "pool.years.csv"))
                                             .decode())))[-len(tail):]
    means += ["%.3f" % (sum(float(r[c]) for r in spread) / len(spread)) for c in SPREAD]
    return dict(zip(COLUMNS, [name, settings, str(seed), str(years), str(len(rows)), "done", "0",
                              *map(str, rows[-1]), *means]), **{k: str(v) for k, v in options})


def withpandas(code, *args):
    """What python code prints, run where pandas is: this Python, else the
    system's, where Debian's python3-pandas (scripts/install-deps) goes."""
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", "import pandas"], capture_output=True).returncode == 0:
            done = subprocess.run([python, "-c", code, *args], capture_output=True, text=True,
                                  timeout=120)
            assert done.returncode == 0, done.stderr
            return done.stdout
    raise AssertionError("pandas is not installed (scripts/install-deps installs python3-pandas)")


class Summary(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="summary-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.out = os.path.join(self.tmp, "out")

    def test_sweep_of_two_settings_and_four_seeds(self):
        if not shutil.which("parallel"):
            self.fail("GNU parallel is not installed (apt-get install parallel)")
        years = 23  # a tenth of it is three years
        done = script("sweep-parallel", "--summary", "--quibrun", quibrun(), "-o", self.out,
                      "-j", "4", "-y", str(years), "-s", "-ms20 -g12,-x160,-y60", "--",
                      "1", "2", "3", "4")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Summary of 8 runs in %s/summary.csv\n" % self.out, done.stdout)
        # A column per option, in the order the settings name them: the
        # value given, else quibrun's default.
        options = {"ms20": [("ms", 20), ("g", 24), ("x", 80), ("y", 30)],
                   "g12 x160 y60": [("ms", 8), ("g", 12), ("x", 160), ("y", 60)]}
        want = [expected(os.path.join(self.out, "%s-rnd%d" % (prefix, seed)),
                         "%s-rnd%d" % (prefix, seed), settings, seed, years, options[settings])
                for prefix, settings in (("ms20", "ms20"), ("g12_x160_y60", "g12 x160 y60"))
                for seed in (1, 2, 3, 4)]
        self.assertEqual(table(self.out, ["ms", "g", "x", "y"]), want)
        # pandas reads numbers, and the spread of the last tenth from a
        # run's table of years is the summary's.
        loaded = json.loads(withpandas(
            "import json, math, sys, pandas\n"
            "out = sys.argv[1]\n"
            "t = pandas.read_csv(out + '/summary.csv').set_index('run')\n"
            "y = pandas.read_csv(out + '/ms20-rnd3/pool.years.csv')\n"
            "tail = y.tail(math.ceil(len(y) / 10))\n"
            "print(json.dumps({'types': t.dtypes.astype(str).to_dict(),\n"
            "                  'mine': t.loc['ms20-rnd3', [c + '_mean_last_tenth' for c in\n"
            "                                              sys.argv[2:]]].tolist(),\n"
            "                  'table': tail[sys.argv[2:]].mean().tolist()}))", self.out, *SPREAD))
        self.assertEqual({c: loaded["types"][c] for c in ("ms", "g", "x", "y", "seed")},
                         dict.fromkeys(("ms", "g", "x", "y", "seed"), "int64"))
        self.assertEqual(loaded["types"]["diversity_mean_last_tenth"], "float64")
        for mine, theirs in zip(loaded["mine"], loaded["table"]):
            self.assertAlmostEqual(mine, theirs, delta=0.0005)

        # The same folder compared by quibplot: a panel per measure, a line
        # and a band per setting, named in the legend.
        quibplot = os.environ.get("QUIBPLOT")
        if not quibplot:
            self.fail("set QUIBPLOT to the quibplot binary")
        drawn = subprocess.run([quibplot, self.out], capture_output=True, timeout=60)
        self.assertEqual((drawn.returncode, drawn.stderr), (0, b""))
        svg = "{http://www.w3.org/2000/svg}"
        root = E.parse(self.out + ".svg").getroot()
        self.assertEqual([t.text for t in root.iter(svg + "text") if t.get("class") ==
                          "settinglabel"], ["-ms20", "-g12 -x160 -y60"])
        measures = root.findall(svg + "g[@class='measure']")
        self.assertEqual([g.get("id") for g in measures], ["top", "avg", "perc"])
        for g in measures:
            settings = g.findall(svg + "g[@class='setting']")
            self.assertEqual([s.findtext(svg + "title") for s in settings],
                             ["-ms20", "-g12 -x160 -y60"])
            for s in settings:
                self.assertEqual(len(s.find(svg + "polyline[@class='median']").get("points")
                                     .split()), years)
                self.assertIsNotNone(s.find(svg + "polygon[@class='quartiles']"))

    def test_runs_that_did_not_end_well(self):
        # The fake's runs, then one prepared and never run: each row says
        # what the report says of it, and has no figures without a log.
        fake = fakequibrun(self.tmp)
        done = script("sweep-parallel", "--summary", "--quibrun", fake, "-o", self.out,
                      "-y", "5", "-s", " ".join(FAKERUNS), "1")
        self.assertEqual(done.returncode, 1)
        self.assertEqual(script("sweep-parallel", "--prepare", "--quibrun", fake, "-o",
                                self.out, "-y", "5", "-s", "-ms9", "1").returncode, 0)
        summary = script("sweep-summary", self.out)
        self.assertEqual((summary.returncode, summary.stderr), (0, ""))
        rows = {r["run"]: r for r in table(self.out)}
        self.assertEqual(list(rows), [fakename(s) for s in FAKERUNS] + ["ms9-rnd1"])
        for setting, why in {**FAKERUNS, "-ms9": "status none"}.items():
            with self.subTest(setting=setting):
                r = rows[fakename(setting)]
                status = (re.search(r"status (\d+)", why or "status 0") or [None, ""])[1]
                state = ("done" if why is None else "pending" if why == "status none" else
                         "stopped" if why.startswith("stopped") else "failed")
                self.assertEqual((r["settings"], r["seed"], r["years_requested"], r["status"],
                                  r["exit_status"]),
                                 (setting.replace("-", "").replace(",", " "), "1", "5", state,
                                  status))
                done = re.search(r"-done(\d+)", setting)
                self.assertEqual(r["years_completed"], done[1] if done else "")
                # The fake's year lines carry no figures, and it keeps no table.
                self.assertEqual([r[c] for c in COLUMNS[7:]], [""] * 13)

    def test_slurm_summary_job(self):
        # The dry run's second command is the summary job, to start after
        # the array; run here as Slurm would, once every task ended.
        done = script("sweep-slurm", "--dry-run", "--summary", "--quibrun", quibrun(), "-o",
                      self.out, "--sbatch", "--time=5", "-y", "3", "1", "2")
        self.assertEqual(done.returncode, 0, done.stderr)
        array, job = (shlex.split(line) for line in done.stdout.splitlines()[-2:])
        self.assertEqual(job[:5], ["sbatch", "--job-name=quibsummary",
                                   "--dependency=afterany:JOBID", "--chdir=" + self.out,
                                   "--output=summary-%j.out"])
        self.assertEqual(job[5:7], ["--time=5", "--wrap"])
        self.assertEqual(shlex.split(job[7]),
                         ["exec", os.path.join(SCRIPTS, "sweep-summary"), self.out])
        for index in (0, 1):
            env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(index))
            subprocess.run(["bash", *array[-3:]], env=env, capture_output=True, check=True,
                           timeout=120)
        ran = subprocess.run(["sh", "-c", job[7]], cwd=self.out, capture_output=True, text=True,
                             timeout=60)
        self.assertEqual(ran.returncode, 0, ran.stderr)
        self.assertEqual(table(self.out), [expected(os.path.join(self.out, "rnd%d" % s),
                                                    "rnd%d" % s, "", s, 3) for s in (1, 2)])

    def test_long_log_in_little_memory(self):
        # Two million year lines, written in a second: a table made of the
        # whole log took 250 MB of address space, one that reads the log as
        # it goes 17 MB, so 100 MB tells them apart with room both ways.
        # Before them an earlier run, and among them a stretch of zero bytes
        # as a crash can leave, one line of 32 MB.
        run = os.path.join(self.out, "long")
        os.makedirs(run)
        with open(os.path.join(self.out, "runs"), "w") as f:
            f.write("long\n")
        with open(os.path.join(run, "args"), "wb") as f:
            f.write(b"quibrun\0-rnd4\0-yrs2000000\0pool\0")
        with open(os.path.join(run, "status"), "w") as f:
            f.write("0\n")
        years = 2000000
        figures = [(y % 7, y % 5 * 10, y % 3) for y in range(years)]

        def yearlines(first, end):
            return b"".join(b"year %-4d top %-4d avg %-4d perc %-3d\n" % (y, *figures[y])
                            for y in range(first, end))

        with open(os.path.join(run, "pool.log"), "wb") as f:
            f.write(b"new run, options: -rnd3 -yrs9 pool\n" +
                    b"year 0    top 99   avg 99   perc 99 \n" * 9 +
                    b"new run, options: -rnd4 -yrs2000000 pool\n")
            f.write(yearlines(0, years // 2))
            f.write(bytes(32 << 20) + b"\n")
            f.write(yearlines(years // 2, years))
        limit = 100 << 20
        done = subprocess.run([os.path.join(SCRIPTS, "sweep-summary"), self.out],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120,
                              preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS,
                                                                    (limit, limit)))
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        tail = figures[-len(figures) // 10:]
        means = ["%.3f" % (sum(f[i] for f in tail) / len(tail)) for i in range(3)]
        self.assertEqual(table(self.out), [dict(zip(COLUMNS, [
            "long", "", "4", "2000000", "2000000", "done", "0", "1999999",
            *map(str, figures[-1]), *means, *[""] * 6]))])

    def test_carriage_returns_read_back(self):
        # Folder names and settings may hold carriage returns (a runs file
        # with Windows line ends, a setting given by hand), and one alone
        # ends a row for a CSV reader unless its field is quoted.
        runs = {"\r": ["\r"], "a\rb": ["-ms20", "x\r\ny"], 'c,"d': ["-g12"]}
        for name, settings in runs.items():
            os.makedirs(os.path.join(self.out, name))
            with open(os.path.join(self.out, name, "args"), "w") as f:
                f.write("\0".join(["quibrun", "-rnd1", "-yrs5", *settings, "pool", ""]))
        with open(os.path.join(self.out, "runs"), "w") as f:
            f.write("".join(name + "\n" for name in runs))
        done = script("sweep-summary", self.out)
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        with open(os.path.join(self.out, "summary.csv"), newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], COLUMNS)
        self.assertEqual([r[:2] + r[5:6] for r in rows[1:]],
                         [["\r", "\r", "pending"], ["a\rb", "ms20 x\r\ny", "pending"],
                          ['c,"d', "g12", "pending"]])

    def test_errors(self):
        os.makedirs(self.out)
        afile = os.path.join(self.tmp, "a file")
        open(afile, "w").close()
        cases = [
            ([], 2, "sweep-summary: need one sweep folder (-h for help)\n"),
            ([self.out, self.out], 2, "sweep-summary: need one sweep folder (-h for help)\n"),
            ([afile], 2, "sweep-summary: %s is not a folder\n" % afile),
            ([self.out], 2, "sweep-summary: %s is no sweep folder: it has no runs file\n"
             % self.out),
        ]
        if os.geteuid() != 0:
            locked = os.path.join(self.tmp, "locked")
            os.makedirs(locked)
            open(os.path.join(locked, "runs"), "w").close()
            os.chmod(locked, 0o555)
            cases.append(([locked], 1, "sweep-summary: cannot write %s/summary.csv: "
                          "Permission denied\n" % locked))
        for args, status, message in cases:
            with self.subTest(args=args):
                done = script("sweep-summary", *args)
                self.assertEqual((done.returncode, done.stdout, done.stderr),
                                 (status, "", message))
        self.assertEqual(os.listdir(self.out), [])
        usage = script("sweep-summary", "-h")
        self.assertEqual(usage.returncode, 0)
        self.assertIn("top_mean_last_tenth", usage.stdout)


if __name__ == "__main__":
    unittest.main()
