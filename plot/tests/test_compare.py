# Comparisons of settings over many runs, read back with Python's XML
# parser: a sweep folder or several logs give one panel per measure, the
# scores on one scale and the percentage on 0-100, each setting's median
# and quartiles over its runs as computed here from the year lines and
# beside them each run's mean over its last tenth of years, the settings
# named in the legend; and the messages.
import math
import os
import statistics
import subprocess

from plotrun import QUIBPLOT, SVG, PlotCase, points, yearline

MEASURES = ("top", "avg", "perc")


def figures(setting, seed, year):
    """Made up so that the seeds' quartiles fall between them."""
    return (40 + 7 * seed * seed + 3 * year + 20 * setting, 10 + 5 * seed + year,
            5 + 2 * seed + year + setting)


def runlog(options, years, setting, seed):
    return b"new run, options: " + options + b"\n" + b"".join(
        yearline(y, *figures(setting, seed, y)) for y in range(years))


def endvalue(setting, seed, years, measure):
    """The mean over the last tenth of the years, at least the last."""
    tenth = max(1, math.ceil(years / 10))
    return statistics.fmean(figures(setting, seed, y)[measure] for y in range(years - tenth, years))


def quartiles(values):
    low, median, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, median, high


class Comparison(PlotCase):
    def sweep(self, folder, settings, seeds, years, runsfile=True):
        """A folder as the sweep scripts leave it, each setting a list of
        options, run names as they make them."""
        names = []
        for s, options in enumerate(settings):
            for seed in seeds:
                name = "%s-rnd%d" % ("_".join(o.lstrip("-") for o in options), seed)
                os.makedirs(self.path(os.path.join(folder, name)))
                args = " ".join(["-rnd%d" % seed, "-yrs%d" % years, *options, "pool"])
                self.write(os.path.join(folder, name, "pool.log"),
                           runlog(args.encode(), years, s, seed))
                names.append(name)
        if runsfile:
            self.write(os.path.join(folder, "runs"), "".join(n + "\n" for n in names).encode())
        return names

    def panels(self, root):
        """measure -> (its plot area, the value of the scale's top, the
        settings as {label: element})."""
        found = {}
        for g in root.findall(f"{SVG}g[@class='measure']"):
            area = g.find(f"{SVG}rect[@class='plotarea']")
            box = tuple(float(area.get(k)) for k in ("x", "y", "width", "height"))
            labels = [int(t.text.replace("k", "000"))
                      for t in g.findall(f"{SVG}g[@text-anchor='end']/{SVG}text")]
            settings = {s.findtext(f"{SVG}title"): s for s in g.findall(f"{SVG}g[@class='setting']")}
            found[g.get("id")] = (box, labels, settings)
        return found

    def value(self, box, scale, py):
        return (box[1] + box[3] - py) / box[3] * scale

    def check_ends(self, panel, box, scale, drawn, ends):
        """ends: per setting label its runs' end values, in the runs' order.
        Each a dot in the strip right of the plot area, on its scale, the
        settings' columns from left to right."""
        strip = panel.find(f"{SVG}rect[@class='endstrip']")
        x0, width = float(strip.get("x")), float(strip.get("width"))
        self.assertEqual((float(strip.get("y")), float(strip.get("height"))), (box[1], box[3]))
        self.assertGreater(x0, box[0] + box[2])
        slack = scale / box[3] * 0.1
        columns = []
        for label, values in ends.items():
            dots = drawn[label].findall(f"{SVG}circle[@class='end']")
            self.assertEqual(len(dots), len(values), label)
            for dot, v in zip(dots, values):
                self.assertAlmostEqual(self.value(box, scale, float(dot.get("cy"))), v,
                                       delta=slack)
            xs = {float(d.get("cx")) for d in dots}
            self.assertEqual(len(xs), 1, label)
            columns.append(xs.pop())
        self.assertEqual(columns, sorted(columns))
        self.assertEqual(len(set(columns)), len(columns))
        self.assertTrue(x0 < columns[0] and columns[-1] < x0 + width, columns)

    def check_setting(self, box, scale, element, rows):
        """rows: per year the runs' values. The median line and the band
        from the lower to the upper quartile, year by year."""
        med = points(element.find(f"{SVG}polyline[@class='median']"))
        band = points(element.find(f"{SVG}polygon[@class='quartiles']"))
        self.assertEqual(len(med), len(rows))
        self.assertEqual(len(band), 2 * len(rows))
        slack = scale / box[3] * 0.1  # the coordinates' one decimal
        for i, values in enumerate(rows):
            low, median, high = quartiles(values) if len(values) > 1 else [values[0]] * 3
            self.assertAlmostEqual(self.value(box, scale, med[i][1]), median, delta=slack)
            self.assertAlmostEqual(self.value(box, scale, band[i][1]), high, delta=slack)
            self.assertAlmostEqual(self.value(box, scale, band[-1 - i][1]), low, delta=slack)
            self.assertAlmostEqual(med[i][0], box[0] + box[2] * i / (len(rows) - 1), delta=0.1)

    def test_sweep_folder(self):
        settings, seeds, years = (["-ms8"], ["-ms20"]), (1, 2, 3, 4), 12
        self.sweep("pond", settings, seeds, years)
        r = self.run_plot("pond")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        root = self.chart("pond.svg")
        self.assertEqual(root.findtext(f"{SVG}title"), "Comparison of sweep pond")
        self.assertEqual(root.findtext(f"{SVG}text[@class='common']"), "every run: -yrs12 pool")
        legend = root.find(f"{SVG}g[@class='legend']")
        self.assertEqual([t.text for t in legend.iter(f"{SVG}text") if t.get("class")],
                         ["-ms8", "-ms20"])
        self.assertIn("4 runs", [t.text for t in legend.iter(f"{SVG}text")])
        found = self.panels(root)
        self.assertEqual(list(found), list(MEASURES))
        self.assertEqual(found["top"][1], found["avg"][1], "one scale for both scores")
        self.assertEqual(found["perc"][1], [0, 20, 40, 60, 80, 100])
        for m, (box, labels, drawn) in found.items():
            self.assertEqual(list(drawn), ["-ms8", "-ms20"])
            for s, label in enumerate(drawn):
                with self.subTest(measure=m, setting=label):
                    rows = [[figures(s, seed, y)[MEASURES.index(m)] for seed in seeds]
                            for y in range(years)]
                    self.check_setting(box, max(labels), drawn[label], rows)
            panel = root.find(f"{SVG}g[@id='{m}']")
            self.check_ends(panel, box, max(labels), drawn,
                            {label: [endvalue(s, seed, years, MEASURES.index(m)) for seed in seeds]
                             for s, label in enumerate(drawn)})

        # From inside the folder the picture still lands beside it; the
        # title names the folder as it was given.
        os.rename(self.path("pond.svg"), self.path("first.svg"))
        r = subprocess.run([QUIBPLOT, "."], cwd=self.path("pond"), capture_output=True,
                           timeout=60)
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        with open(self.path("pond.svg"), "rb") as f, open(self.path("first.svg"), "rb") as g:
            self.assertEqual(f.read(), g.read().replace(b"sweep pond<", b"sweep .<"))

    def test_logs_and_folders_compared(self):
        # Two settings spread over two logs and a sweep folder without a
        # runs file; runs of other lengths; a run without header; a failed
        # run's folder without a log.
        self.write("a.log", runlog(b"-rnd1 -yrs30 -ms8 pool", 30, 0, 1)
                   + runlog(b"-rnd2 -yrs30 -ms8 pool", 20, 0, 2))
        self.write("b.log", runlog(b"-rnd1 -yrs30 -ms20 pool", 30, 1, 1) + yearline(0, 1, 1, 1)
                   + b"new run, options: -rnd9 -yrs30 -ms20 pool\n")
        self.sweep("more", (["-ms8"],), (3,), 30, runsfile=False)
        os.makedirs(self.path("more/x85-rnd1"))
        r = self.run_plot("--compare", "a.log", "b.log", "more")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        root = self.chart("a.log.compare.svg")
        self.assertEqual(root.findtext(f"{SVG}title"), "Comparison of a.log, b.log, more")
        self.assertEqual(root.findtext(f"{SVG}text[@class='common']"), "every run: -yrs30 pool")
        for m, (box, labels, drawn) in self.panels(root).items():
            self.assertEqual(list(drawn), ["-ms8", "-ms20", "options unknown"], m)
            ms8 = drawn["-ms8"]
            rows = [[figures(0, seed, y)[MEASURES.index(m)] for seed in (1, 2, 3)
                     if y < (20 if seed == 2 else 30)] for y in range(30)]
            self.check_setting(box, max(labels), ms8, rows)
            # A run of one year: a dot, drawn at year 0.
            self.assertIsNotNone(drawn["options unknown"].find(f"{SVG}circle[@class='median']"))

        self.write("more/runs", b"ms8-rnd3\nx85-rnd1\n")
        r = self.run_plot("-o", "c.svg", "more")
        self.assertEqual((r.returncode, r.stderr),
                         (0, b"quibplot: more: 1 run has no pool.log and is left out: x85-rnd1\n"))
        self.assertEqual(len(self.panels(self.chart("c.svg"))["top"][2]), 1)

    def test_thousands_of_years_in_pixel_columns(self):
        self.write("a.log", runlog(b"-rnd1", 5000, 0, 1) + runlog(b"-rnd2", 5003, 0, 2))
        self.write("b.log", runlog(b"-rnd1 -g12", 3000, 1, 1))
        r = self.run_plot("-o", "c.svg", "--compare", "a.log", "b.log")
        self.assertEqual((r.returncode, r.stderr), (0, b""))
        root = self.chart("c.svg")
        for m, (box, labels, drawn) in self.panels(root).items():
            self.assertEqual(list(drawn), ["no options", "-g12"])
            med = points(drawn["no options"].find(f"{SVG}polyline[@class='median']"))
            self.assertEqual(len(med), 840, m)
            self.assertAlmostEqual(med[0][0], box[0], delta=0.1)
            # Read in bins of years, which the tenth's start may split.
            i = MEASURES.index(m)
            self.check_ends(root.find(f"{SVG}g[@id='{m}']"), box, max(labels), drawn,
                            {"no options": [endvalue(0, 1, 5000, i), endvalue(0, 2, 5003, i)],
                             "-g12": [endvalue(1, 1, 3000, i)]})
            self.assertAlmostEqual(med[-1][0], box[0] + box[2], delta=0.1)
            short = points(drawn["-g12"].find(f"{SVG}polyline[@class='median']"))
            self.assertAlmostEqual(short[-1][0], box[0] + box[2] * 2999 / 4999, delta=1)
            # Each column the median of the two runs' column averages.
            i = MEASURES.index(m)
            col = range(5000 * 420 // 840, 5000 * 421 // 840)
            want = statistics.median(statistics.mean(figures(0, s, y)[i] for y in col)
                                     for s in (1, 2))
            self.assertAlmostEqual(self.value(box, max(labels), med[420][1]), want,
                                   delta=max(labels) / box[3] * 0.1 + 0.01 * want)

    def test_errors(self):
        good = runlog(b"-rnd1", 3, 0, 1)
        os.makedirs(self.path("empty"))
        cases = [
            (["--compare"], {}, b"quibplot: option --compare needs run logs or sweep folders\n"
             b"Usage: quibplot [-o OUTPUT] [-m N] FILE\n(-h for help)\n"),
            (["--compare", "-"], {}, b"quibplot: --compare reads files, not standard input\n"),
            (["--compare", "a.log", "empty"], {"a.log": good},
             b"quibplot: empty is no sweep folder: it has no file runs and no run folder with a "
             b"pool.log\n"),
            (["--compare", "a.log", "p"], {"a.log": good, "p": b"50 " * 45},
             b"quibplot: p is a gene pool file, not a run log\n"),
            (["--compare", "a.log", "n.log"], {"a.log": good, "n.log": b""},
             b"quibplot: n.log is empty, nothing to compare\n"),
            (["--compare", "h.log"], {"h.log": b"new run, options: -h\n"},
             b"quibplot: h.log has no year lines, left out\n"
             b"quibplot: h.log: no run with year lines, nothing to compare\n"),
            (["--compare", "nothere.log"], {},
             b"quibplot: cannot open nothere.log: No such file or directory\n"),
            (["-o", "a.log", "--compare", "a.log"], {"a.log": good},
             b"quibplot: the output a.log is the input file a.log; not overwriting it\n"),
            # A folder that is neither a sweep nor snapshots, as before.
            (["empty"], {}, b"quibplot: cannot read empty: Is a directory\n"),
        ]
        for args, files, message in cases:
            with self.subTest(args=args):
                for name, data in files.items():
                    self.write(name, data)
                r = self.run_plot(*args)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", message))
                self.assertEqual([f for f in os.listdir(self.dir) if f.endswith(".svg")], [])
                for name in files:
                    os.remove(self.path(name))
        self.write("a.log", good)
        r = self.run_plot("-m", "3", "--compare", "a.log")
        self.assertEqual((r.returncode, r.stderr), (0, b"quibplot: -m is for gene pool files, "
                                                       b"and --compare compares run logs\n"))
