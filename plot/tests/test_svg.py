# The chart of the real program, read back with Python's XML parser: well
# formed whatever the log holds, one panel per run titled with its
# options, every year drawn inside its plot area, long runs thinned, a
# resumed run drawn on in the panel of the run it joins.
import os
import re
import signal
import subprocess
import time
import unittest

from plotrun import SVG, YEAR, HERE, PlotCase, points, runs, yearline

SAMPLE = os.path.join(HERE, "two_runs.log")


def logged_years(data):
    """Year rows per header, read independently of the program."""
    found = []
    for line in data.split(b"\n"):
        if line.startswith(b"new run, options:"):
            found.append([])
        m = YEAR.match(line)
        if m:
            found[-1].append(tuple(map(int, m.groups())))
    return found


class Chart(PlotCase):
    def plotted(self, data, name="run.log"):
        self.write(name, data)
        r = self.run_plot(name)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.chart(name + ".svg")

    def check_panel(self, panel, years):
        """The three series inside their areas, one point a year, in order,
        the years spread from the left to the right edge."""
        areas = panel.findall(f"{SVG}rect[@class='plotarea']")
        self.assertEqual(len(areas), 2)
        boxes = [tuple(float(a.get(k)) for k in ("x", "y", "width", "height")) for a in areas]
        series = {s: panel.find(f"{SVG}polyline[@class='{s}']") for s in ("top", "avg", "perc")}
        for name, line in series.items():
            self.assertIsNotNone(line, name)
            pts = points(line)
            self.assertEqual(len(pts), len(years), name)
            x, y, w, h = boxes[1] if name == "perc" else boxes[0]
            self.assertAlmostEqual(pts[0][0], x, delta=0.1)
            self.assertAlmostEqual(pts[-1][0], x + w, delta=0.1)
            for (px, py), nxt in zip(pts, pts[1:]):
                self.assertLess(px, nxt[0], name)
            for px, py in pts:
                self.assertTrue(y <= py <= y + h, f"{name}: {py} outside {y}..{y + h}")
        # The same scale for both scores: the best is never below the average.
        for (_, ty), (_, ay), row in zip(points(series["top"]), points(series["avg"]), years):
            if row[1] > row[2]:
                self.assertLess(ty, ay, row)

    def test_real_log_of_two_runs(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        root = self.plotted(data)
        years = logged_years(data)
        panels = runs(root)
        self.assertEqual(len(panels), 2)
        self.assertEqual(panels[0].findtext(f"{SVG}title"),
                         "Run 1 (log line 1): options -rnd1 -pau0")
        self.assertEqual(panels[1].findtext(f"{SVG}title"),
                         "Run 2 (log line 42): options -rnd2 -pau0")
        for panel, rows in zip(panels, years):
            self.check_panel(panel, rows)
        self.assertIn("Run log run.log", root.findtext(f"{SVG}title"))

    def test_markup_and_bad_bytes_in_options(self):
        options = b"-x40 a&b <pool> \"q\" 'a' &amp; ]]> caf\xe9 \x1b[0m"
        root = self.plotted(b"new run, options: " + options + b"\n" + yearline(0, 5, 2, 1)
                            + yearline(1, 9, 3, 2), name="a&b <c>.log")
        title = runs(root)[0].findtext(f"{SVG}title")
        self.assertEqual(title, "Run 1 (log line 1): options -x40 a&b <pool> \"q\" 'a' &amp; ]]> "
                                "caf\ufffd \ufffd[0m")
        shown = runs(root)[0].find(f"{SVG}text[@class='runtitle']").text
        self.assertEqual(shown, title)
        self.assertEqual(root.findtext(f"{SVG}title"), "Run log a&b <c>.log")

    def test_headerless_years_and_a_run_without_years(self):
        root = self.plotted(yearline(7, 30, 10, 9) + yearline(8, 31, 11, 10)
                            + b"new run, options: -rnd9\n"
                            + b"new run, options:\r\n" + yearline(0, 24, 1, 1)
                            + yearline(1, 25, 3, 2))
        panels = runs(root)
        self.assertEqual([p.findtext(f"{SVG}title") for p in panels], [
            "Run 1 (log line 1): options unknown, no header line",
            "Run 2 (log line 3): options -rnd9",
            "Run 3 (log line 4): no options",
        ])
        self.check_panel(panels[0], [(7, 30, 10, 9), (8, 31, 11, 10)])
        self.assertIsNone(panels[1].find(f"{SVG}polyline"))
        self.assertIn("no year lines", [t.text for t in panels[1].iter(f"{SVG}text")])
        self.check_panel(panels[2], [(0, 24, 1, 1), (1, 25, 3, 2)])

    def test_a_single_year_is_a_dot(self):
        root = self.plotted(b"new run, options: -rnd1\n" + yearline(0, 24, 1, 1))
        panel = runs(root)[0]
        self.assertEqual(len(panel.findall(f"{SVG}circle")), 3)
        self.assertIsNone(panel.find(f"{SVG}polyline"))

    def test_thousands_of_years_are_thinned_keeping_peaks(self):
        lines = []
        for run in range(2):
            lines.append(b"new run, options: -rnd%d\n" % run)
            for y in range(30000):
                top = 900000 if y == 12345 else 40000 + y % 97
                lines.append(yearline(y, top, 30000 + y % 13, 70 + y % 50))
        root = self.plotted(b"".join(lines))
        self.assertLess(os.path.getsize(self.path("run.log.svg")), 1_000_000)
        for panel in runs(root):
            area = panel.find(f"{SVG}rect[@class='plotarea']")
            top_y = float(area.get("y"))
            for line in panel.iter(f"{SVG}polyline"):
                self.assertLess(len(points(line)), 2000)
            peak = min(p[1] for p in points(panel.find(f"{SVG}polyline[@class='top']")))
            self.assertLess(peak - top_y, float(area.get("height")) * 0.2)

    def test_a_stopped_and_resumed_run_is_one_run(self):
        quibrun = os.environ.get("QUIBRUN")
        if not quibrun:
            raise unittest.SkipTest("no quibrun in this build (QUIB_RUN off)")
        # A field where a year takes about a millisecond, so that a stop
        # lands inside the run.
        args = [quibrun, "-x200", "-y200", "-g48", "-mon2", "-rnd7", "-res1"]
        log = self.path("pool.log")

        def years():
            with open(log, "rb") as f:
                return sum(line.startswith(b"year ") for line in f)

        for stop in (40, 90):
            p = subprocess.Popen(args + ["-yrs100000", "pool"], cwd=self.dir,
                                 stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE)
            end = time.monotonic() + 60
            while p.poll() is None and (not os.path.exists(log) or years() < stop):
                self.assertLess(time.monotonic(), end, "no year %d" % stop)
                time.sleep(0.002)
            p.send_signal(signal.SIGTERM)
            _, err = p.communicate(timeout=60)
            self.assertEqual(p.returncode, 128 + signal.SIGTERM, err)
        total = years() + 30
        done = subprocess.run(args + ["-yrs%d" % total, "pool"], cwd=self.dir,
                              capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(log, "rb") as f:
            data = f.read()
        joins = [int(y) for y in re.findall(rb"^resumed run at year (\d+), ", data, re.M)]
        self.assertEqual(len(joins), 2)

        r = self.run_plot("pool.log")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        panel, = runs(self.chart("pool.log.svg"))
        rows, = logged_years(data)
        self.assertEqual([row[0] for row in rows], list(range(total)))
        self.check_panel(panel, rows)
        self.assertIn("%d years, 0-%d, resumed 2 times" % (total, total - 1),
                      [t.text for t in panel.iter(f"{SVG}text")])
        # Each join a line across both areas at the year it went on at.
        boxes = [tuple(float(a.get(k)) for k in ("x", "y", "width", "height"))
                 for a in panel.findall(f"{SVG}rect[@class='plotarea']")]
        marks = panel.findall(f"{SVG}g[@class='join']")
        self.assertEqual([m.findtext(f"{SVG}title") for m in marks],
                         ["resumed at year %d" % y for y in joins])
        for mark, year in zip(marks, joins):
            lines = mark.findall(f"{SVG}line")
            self.assertEqual(len(lines), 2)
            for line, (x, y, w, h) in zip(lines, boxes):
                at = x + w * year / (total - 1)
                self.assertAlmostEqual(float(line.get("x1")), at, delta=0.1)
                self.assertEqual(line.get("x1"), line.get("x2"))
                self.assertEqual((float(line.get("y1")), float(line.get("y2"))), (y, y + h))

    def test_default_output_standard_output_and_input(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        self.write("pool.log", data)
        r = self.run_plot("pool.log")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(len(runs(self.chart("pool.log.svg"))), 2)

        for args, stdin in ((["-o", "-", "pool.log"], b""), (["-"], data), (["-o-", "-"], data)):
            r = self.run_plot(*args, stdin=stdin)
            self.assertEqual(r.returncode, 0, args)
            self.assertEqual(r.stderr, b"")
            self.write("out.svg", r.stdout)
            self.assertEqual(len(runs(self.chart("out.svg"))), 2, args)

        r = self.run_plot("-ochart.svg", "pool.log")
        self.assertEqual(r.returncode, 0)
        self.assertEqual(len(runs(self.chart("chart.svg"))), 2)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["chart.svg", "out.svg", "pool.log", "pool.log.svg"])
