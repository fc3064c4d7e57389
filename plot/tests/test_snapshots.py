# The genes over a pool's snapshots (files yearK in a folder), read back
# with Python's XML parser: 45 panels in the heat map's order and labels,
# each the pool's mean of its gene from year to year within one standard
# deviation; snapshots made by quibrun runs one after another, kept by hand
# and by -snap; files that are no snapshot ignored or left out with a
# warning.
import os
import shutil
import statistics
import subprocess
import unittest

from plotrun import SVG, HERE, PlotCase, points, yearline
from test_pool import EVOLVED, WIRING, poolfile, readpool

LAYERS = ["layer 1 (t): the cells seen", "layer 2 (u)", "layer 3 (v): the outputs"]


def members(year):
    """Six made-up members whose genes move with the year."""
    return [[(j * 2 + m * 9 + year) % 100 for j in range(45)] for m in range(6)]


class Snapshots(PlotCase):
    def genes(self, root):
        """Per gene: its title, plot area and the mean line's and band's
        points as gene values."""
        found = []
        for g in root.iter(f"{SVG}g"):
            if g.get("class") != "gene":
                continue
            area = g.find(f"{SVG}rect[@class='plotarea']")
            x, y, w, h = (float(area.get(k)) for k in ("x", "y", "width", "height"))
            value = lambda py: (y + h - py) / h * 99
            mean = [(px, value(py)) for px, py in points(g.find(f"{SVG}polyline[@class='mean']"))]
            band = [(px, value(py)) for px, py in points(g.find(f"{SVG}polygon[@class='spread']"))]
            found.append((g.findtext(f"{SVG}title"), (x, w), mean, band))
        return found

    def check(self, root, pools, years):
        """pools: per snapshot drawn, its members; years: theirs."""
        genes = self.genes(root)
        self.assertEqual([g[0] for g in genes],
                         ["gene %d (%s, %s)" % (5 * k + i, row[0], (row[1:] + ("threshold",))[i])
                          for k, row in enumerate(WIRING) for i in range(5)])
        slack = 99 / 60 * 0.1
        for j, (_, (x, w), mean, band) in enumerate(genes):
            n = len(pools)
            self.assertEqual(len(mean), n)
            self.assertEqual(len(band), 2 * n)
            for i, pool in enumerate(pools):
                values = [m[j] for m in pool]
                mu, sd = statistics.mean(values), statistics.pstdev(values)
                self.assertAlmostEqual(mean[i][1], mu, delta=slack)
                self.assertAlmostEqual(band[i][1], min(99, mu + sd), delta=slack)
                self.assertAlmostEqual(band[-1 - i][1], max(0, mu - sd), delta=slack)
                self.assertAlmostEqual(mean[i][0], x + w * (years[i] - years[0])
                                       / (years[-1] - years[0]), delta=0.1)

    def test_snapshot_folder(self):
        years = [0, 5, 10, 100]
        os.makedirs(self.path("pond.snap/year7"))  # a folder, not a snapshot
        for year in years:
            self.write("pond.snap/year%d" % year, poolfile(members(year)))
        for decoy in ("year01", "yearx", "notes", "year5.bak"):
            self.write("pond.snap/" + decoy, b"not read")
        r = self.run_plot("pond.snap")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        root = self.chart("pond.snap.svg")
        self.assertEqual(root.findtext(f"{SVG}title"), "Gene pool snapshots pond.snap")
        texts = [t.text for t in root.iter(f"{SVG}text")]
        self.assertIn("4 snapshots, years 0-100", texts)
        for layer in LAYERS:
            self.assertIn(layer, texts)
        self.check(root, [members(y) for y in years], years)

    def test_snapshots_of_quibrun_runs(self):
        # A copy of a pool run on five times, kept after each run as the
        # snapshot of the years done by then.
        quibrun = os.environ.get("QUIBRUN")
        if not quibrun:
            raise unittest.SkipTest("no quibrun in this build (QUIB_RUN off)")
        shutil.copy(EVOLVED, self.path("pool"))
        os.makedirs(self.path("pool.snap"))
        shutil.copy(EVOLVED, self.path("pool.snap/year0"))
        years = [0]
        for run in range(1, 6):
            done = subprocess.run([quibrun, "-rnd%d" % run, "-yrs3", "pool"], cwd=self.dir,
                                  capture_output=True, timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
            years.append(3 * run)
            shutil.copy(self.path("pool"), self.path("pool.snap/year%d" % years[-1]))
        r = self.run_plot("-o", "genes.svg", "pool.snap")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        pools = []
        for year in years:
            with open(self.path("pool.snap/year%d" % year), "rb") as f:
                pools.append(readpool(f.read()))
        self.assertEqual(len(pools[-1]), 24)
        self.check(self.chart("genes.svg"), pools, years)

    def test_quibrun_runs_that_go_on_one_from_another(self):
        # -snap's own names, the second run's counted on from the first's.
        quibrun = os.environ.get("QUIBRUN")
        if not quibrun:
            raise unittest.SkipTest("no quibrun in this build (QUIB_RUN off)")
        for args in (["-rnd1", "-yrs100", "-snap10"], ["-rnd2", "-yrs30", "-snap10"]):
            done = subprocess.run([quibrun, *args, "pool"], cwd=self.dir, capture_output=True,
                                  timeout=120)
            self.assertEqual(done.returncode, 0, done.stderr)
        r = self.run_plot("pool.snap")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        root = self.chart("pool.snap.svg")
        self.assertIn("14 snapshots, years 0-130", [t.text for t in root.iter(f"{SVG}text")])
        years = list(range(0, 131, 10))
        pools = []
        for year in years:
            with open(self.path("pool.snap/year%d" % year), "rb") as f:
                pools.append(readpool(f.read()))
        self.check(root, pools, years)

    def test_more_snapshots_than_are_read(self):
        for year in range(1200):
            self.write("many/year%d" % year, poolfile([[year % 100] * 45]))
        r = self.run_plot("many")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        root = self.chart("many.svg")
        self.assertIn("1000 of 1200 snapshots drawn, years 0-1199",
                      [t.text for t in root.iter(f"{SVG}text")])
        _, (x, w), mean, _ = self.genes(root)[0]
        self.assertEqual(len(mean), 1000)
        self.assertAlmostEqual(mean[0][0], x, delta=0.1)
        self.assertAlmostEqual(mean[-1][0], x + w, delta=0.1)
        self.assertAlmostEqual(mean[-1][1], 1199 % 100, delta=0.2)

    def test_files_that_are_no_pool(self):
        self.write("s/year1", poolfile(members(1)))
        self.write("s/year2", b"new run, options: x\n" + yearline(0, 1, 1, 1))
        self.write("s/year3", b"12 13 14\n")
        r = self.run_plot("s")
        self.assertEqual((r.returncode, r.stderr),
                         (0, b"quibplot: 2 snapshots hold no whole gene pool member and are left "
                             b"out: s/year2, s/year3\n"))
        root = self.chart("s.svg")
        self.assertIn("1 snapshot, year 1", [t.text for t in root.iter(f"{SVG}text")])
        # One snapshot: a dot and its spread.
        self.assertEqual(len(root.findall(f".//{SVG}circle[@class='mean']")), 45)
        os.remove(self.path("s/year1"))
        os.remove(self.path("s.svg"))
        r = self.run_plot("s")
        self.assertEqual((r.returncode, r.stdout, r.stderr),
                         (1, b"", b"quibplot: 2 snapshots hold no whole gene pool member and are "
                                  b"left out: s/year2, s/year3\n"
                                  b"quibplot: s holds no snapshot with a whole member, nothing to "
                                  b"draw\n"))
        self.assertFalse(os.path.exists(self.path("s.svg")))
