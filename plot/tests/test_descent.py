# quibplot's chart of a line of descent, read back with Python's XML parser:
# the line of the last scored year's best back to its root, its scores and
# the years it was copied in, and the years back to the common ancestor of
# each year's taxa; against a file made by hand and one quibrun kept.
import csv
import json
import os
import subprocess
import unittest

from plotrun import SVG, PlotCase, points

HEAD = b"id,ancestor_list,origin_time,destruction_time,score,slot\n"
# Three members over three years: slot 1 copied over slot 2 in year 0,
# slot 2 over slot 0 in year 1. Year 1's taxa go back to two roots, so they
# have no common ancestor; year 2's meet two years back, in taxon 1.
SMALL = HEAD + b"".join(b"%d,%s,%d,%s,%s,%d\n" % r for r in [
    (0, b"[]", 0, b"1", b"5", 0), (1, b"[]", 0, b"1", b"9", 1), (2, b"[]", 0, b"1", b"2", 2),
    (3, b"[0]", 1, b"2", b"4", 0), (4, b"[1]", 1, b"2", b"3", 1), (5, b"[1]", 1, b"2", b"8", 2),
    (6, b"[5]", 2, b"", b"", 0), (7, b"[4]", 2, b"", b"", 1), (8, b"[5]", 2, b"", b"", 2)])


def rows(path):
    with open(path, newline="") as f:
        return [{k: (json.loads(v) if k == "ancestor_list" else int(v) if v else None)
                 for k, v in r.items()} for r in csv.DictReader(f)]


def expected(taxa):
    """(year, score, copied) along the line of the last scored year's best,
    and per year the years back to its taxa's common ancestor, or None."""
    byid = {t["id"]: t for t in taxa}
    scored = [t for t in taxa if t["score"] is not None]
    last = max(t["origin_time"] for t in scored)
    best = min((t for t in scored if t["origin_time"] == last), key=lambda t: (-t["score"], t["id"]))
    line, t = [], best
    while t:
        up = byid[t["ancestor_list"][0]] if t["ancestor_list"] else None
        line.append((t["origin_time"], t["score"], bool(up) and up["slot"] != t["slot"]))
        t = up
    depth = {}
    for year in sorted({t["origin_time"] for t in taxa}):
        now, back = {t["id"] for t in taxa if t["origin_time"] == year}, 0
        while len(now) > 1 and all(byid[i]["ancestor_list"] for i in now):
            now = {byid[i]["ancestor_list"][0] for i in now}
            back += 1
        depth[year] = back if len(now) == 1 else None
    return line[::-1], depth


class Descent(PlotCase):
    def drawn(self, root):
        """The line's (year, score) points, the copy marks' years and the
        depth points, in years and values read off each plot's axes."""
        def panel(cls):
            g = root.find(f".//{SVG}g[@class='{cls}']")
            area = g.find(f"{SVG}rect[@class='plotarea']")
            return g, [float(area.get(k)) for k in ("x", "y", "width", "height")]
        found = {}
        for cls, series in (("line", "score"), ("ancestry", "depth")):
            g, box = panel(cls)
            labels = [t for t in g.iter(f"{SVG}text") if t.get("text-anchor") == "end"]
            ys = sorted((float(t.get("y")) - 4, int(t.text)) for t in labels)
            (ytop, vtop), (ybottom, _) = ys[0], ys[-1]
            value = lambda py: round((ybottom - py) / (ybottom - ytop) * vtop)
            pts = []
            for el in g.iter():
                if el.get("class") != series:
                    continue
                if el.tag == f"{SVG}circle":
                    pts.append([(float(el.get("cx")), value(float(el.get("cy"))))])
                else:
                    pts.append([(x, value(y)) for x, y in points(el)])
            found[series] = (box, pts)
            if cls == "line":
                found["copy"] = [float(m.get("x1")) for m in g.iter(f"{SVG}line")
                                 if m.get("class") == "copy"]
        return found

    def check(self, name, years):
        """The chart of name against the file's rows; years: first, last."""
        r = self.run_plot(name)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        root = self.chart(name + ".svg")
        self.assertEqual(root.findtext(f"{SVG}title"), "Line of descent " + name)
        line, depth = expected(rows(self.path(name)))
        found = self.drawn(root)
        first, last = years
        (x, _, w, _), (score,) = found["score"]
        year = lambda px: round(first + (px - x) / w * (last - first))
        self.assertEqual([(year(px), v) for px, v in score], [(y, s) for y, s, _ in line])
        self.assertEqual([year(px) for px in found["copy"]], [y for y, _, c in line if c])
        _, segments = found["depth"]
        drawn = {year(px): v for seg in segments for px, v in seg}
        self.assertEqual(drawn, {y: d for y, d in depth.items() if d is not None})
        return root

    def test_a_small_file_made_by_hand(self):
        self.write("pond.phylogeny.csv", SMALL)
        root = self.check("pond.phylogeny.csv", (0, 2))
        self.assertEqual(expected(rows(self.path("pond.phylogeny.csv"))),
                         ([(0, 9, False), (1, 8, True)], {0: None, 1: None, 2: 2}))
        texts = [t.text for t in root.iter(f"{SVG}text")]
        self.assertIn("9 taxa, years 0-2, 3 living", texts)
        self.assertIn("The line of descent of year 1's best (slot 2, score 8) from year 0 "
                      "(slot 1): bred as a copy 1 time", texts)

    def test_the_files_quibrun_keeps(self):
        quibrun = os.environ.get("QUIBRUN")
        if not quibrun:
            raise unittest.SkipTest("no quibrun in this build (QUIB_RUN off)")
        for keep in (1, 2):
            with self.subTest(keep=keep):
                done = subprocess.run([quibrun, "-rnd4", "-yrs300", "-phy%d" % keep, "p%d" % keep],
                                      cwd=self.dir, capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
                root = self.check("p%d.phylogeny.csv" % keep, (0, 300))
                summary = root.find(f"{SVG}text[@class='summary']").text
                self.assertEqual(summary.endswith("only their ancestors kept"), keep == 1)

    def test_files_that_are_no_line_of_descent(self):
        cases = [
            (HEAD + b"0,[],0,1,5,0\n1,[7],1,,,0\n",
             b"the ancestor 7 of taxon 1 is not in the file"),
            (HEAD + b"0,[],0,1,5,0\n1,[0],one,,,0\n",
             b"line 3 is not a taxon of a line of descent"),
            (HEAD, b"holds no taxon, nothing to draw"),
        ]
        for data, why in cases:
            with self.subTest(why=why):
                self.write("x.phylogeny.csv", data)
                r = self.run_plot("x.phylogeny.csv")
                self.assertEqual((r.returncode, r.stdout, r.stderr),
                                 (1, b"", b"quibplot: x.phylogeny.csv: " + why + b"\n"))
                self.assertFalse(os.path.exists(self.path("x.phylogeny.csv.svg")))
