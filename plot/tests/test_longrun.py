# Runs of more years than the panel has pixel columns: each column's band
# from its lowest to its highest value, a running median over it that a
# single year's spike doesn't move, both named in the legend; a log of a
# million years drawn in a few megabytes, however long the log.
import os
import resource
import subprocess

from plotrun import QUIBPLOT, SVG, PlotCase, points, runs, yearline

SANITIZED = "ASAN_OPTIONS" in os.environ
LIMIT = 32 << 20  # bytes of address space, less than the million-year log


def log(years, top=lambda y: 200 + 100 * (y % 2), start=0):
    """One run, top alternating 200 and 300 unless told otherwise."""
    out = [b"new run, options: -rnd1\n"]
    for s in range(start, start + years, 10000):
        out.append(b"".join(yearline(y, top(y), 100 + y % 7, 40 + y % 3)
                            for y in range(s, min(start + years, s + 10000))))
    return b"".join(out)


class LongRun(PlotCase):
    def plotted(self, data):
        self.write("run.log", data)
        r = self.run_plot("run.log")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        return self.chart("run.log.svg")

    def test_band_and_running_median(self):
        spike = 2500
        root = self.plotted(log(5000, lambda y: 5000 if y == spike else 200 + 100 * (y % 2)))
        (panel,) = runs(root)
        legend = root.find(f".//{SVG}g[@class='bandlegend']")
        self.assertIn("each pixel column's lowest to highest", "".join(legend.itertext()))
        self.assertIn("running median", "".join(legend.itertext()))
        area = panel.find(f"{SVG}rect[@class='plotarea']")
        x, y, w, h = (float(area.get(k)) for k in ("x", "y", "width", "height"))
        labels = [t.text for t in panel.iter(f"{SVG}text") if t.get("y") and
                  abs(float(t.get("y")) - (y + 4)) < 0.2]
        scale = int(labels[0].replace("k", "000"))
        value = lambda py: (y + h - py) / h * scale
        for name in ("top", "avg", "perc"):
            with self.subTest(series=name):
                band = points(panel.find(f"{SVG}polygon[@class='{name}band']"))
                median = points(panel.find(f"{SVG}polyline[@class='{name}median']"))
                self.assertEqual(len(band), 2 * 840)
                self.assertEqual(len(median), 840)
                for line in (band[:840], median):
                    self.assertAlmostEqual(line[0][0], x, delta=0.1)
                    self.assertAlmostEqual(line[-1][0], x + w, delta=0.1)
                # The thinned series stays, faint, within the band.
                self.assertIsNotNone(panel.find(f"{SVG}polyline[@class='{name}']"))
        band = points(panel.find(f"{SVG}polygon[@class='topband']"))
        upper, lower = band[:840], band[840:][::-1]
        top = max(upper, key=lambda p: -p[1])
        self.assertAlmostEqual(value(top[1]), 5000, delta=10)
        self.assertAlmostEqual(top[0], x + w * spike / 4999, delta=1.5)
        # Every column of about six years holds a 200 and a 300.
        for (ux, uy), (lx, ly) in zip(upper, lower):
            self.assertAlmostEqual(ux, lx)
            if abs(ux - top[0]) > 2:
                self.assertAlmostEqual(value(uy), 300, delta=10)
            self.assertAlmostEqual(value(ly), 200, delta=10)
        for px, py in points(panel.find(f"{SVG}polyline[@class='topmedian']")):
            self.assertAlmostEqual(value(py), 250, delta=20)

    def test_short_run_unchanged(self):
        root = self.plotted(log(840))
        self.assertIsNone(root.find(f".//{SVG}g[@class='bandlegend']"))
        self.assertIsNone(root.find(f".//{SVG}polygon"))
        root = self.plotted(log(841))
        self.assertIsNotNone(root.find(f".//{SVG}g[@class='bandlegend']"))
        self.assertEqual(len(root.findall(f".//{SVG}polygon")), 3)

    def maxrss(self, name):
        """The largest resident size of quibplot drawing name, in KiB."""
        def limited():
            if not SANITIZED:
                resource.setrlimit(resource.RLIMIT_AS, (LIMIT, LIMIT))
        p = subprocess.Popen([QUIBPLOT, name], cwd=self.dir, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, preexec_fn=limited)
        stderr = p.stderr.read()
        p.stderr.close()
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by p
        self.assertEqual((p.returncode, stderr), (0, b""), name)
        return usage.ru_maxrss

    def test_a_million_years_in_bounded_memory(self):
        self.write("short.log", log(10_000))
        self.write("long.log", log(1_000_000, lambda y: 400 + y % 89 + (y // 1000) % 50))
        self.assertGreater(os.path.getsize(self.path("long.log")), LIMIT)
        small, big = self.maxrss("short.log"), self.maxrss("long.log")
        self.assertLess(big - small, (16 if SANITIZED else 2) * 1024, (small, big))
        (panel,) = runs(self.chart("long.log.svg"))
        self.assertIn("1000000 years, 0-999999", [t.text for t in panel.iter(f"{SVG}text")])
        self.assertLess(os.path.getsize(self.path("long.log.svg")), 1_000_000)
        self.assertEqual(len(points(panel.find(f"{SVG}polyline[@class='topmedian']"))), 840)
