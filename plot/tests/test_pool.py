# The picture of a gene pool, read back with Python's XML parser: one heat
# map row of 45 cells per member with the values read as the programs read
# them, the colour scale, and the brain of member -m N wired as movequib
# wires it; warnings and errors of pool files.
import os
import re

from plotrun import SVG, HERE, PlotCase

EVOLVED = os.path.join(HERE, "evolved.pool")  # quibtty -pau0 -rnd5, stopped after 3 s

# movequib's network: each neuron's side input and inputs a, b, c, weighed
# by genes 5k..5k+3; gene 5k+4 is the threshold.
WIRING = [
    ("t1", "hunger 0", "left", "front-left", "ahead"),
    ("t2", "hunger 0", "front-left", "ahead", "front-right"),
    ("t3", "hunger 0", "ahead", "front-right", "right"),
    ("u1", "hunger 1", "emotion 0", "t1", "t2"),
    ("u2", "hunger 1", "t1", "t2", "t3"),
    ("u3", "hunger 1", "t2", "t3", "emotion 1"),
    ("v1", "food here", "coffee", "u1", "u2"),
    ("v2", "food here", "u1", "u2", "u3"),
    ("v3", "food here", "u2", "u3", "MTV"),
]
LINK = re.compile(r"(.+) to (\w\d), gene (\d+) = (\d+) \(([+-]?\d+)\)$")


def poolfile(members):
    """As the programs write it: blocks of three lines of 15, an empty line."""
    out = []
    for genes in members:
        for i in range(0, 45, 15):
            out.append(" ".join("%02d" % g for g in genes[i:i + 15]) + "\n")
        out.append("\n")
    return "".join(out).encode()


def readpool(data):
    """Whole members, values outside 0..99 as 50, as the programs read."""
    values = [int(w) for w in data.split()]
    values = [v if 0 <= v <= 99 else 50 for v in values]
    return [values[i:i + 45] for i in range(0, len(values) - 44, 45)]


def rows(root):
    return list(root.findall(f".//{SVG}g[@class='member']"))


def neurons(root):
    """name -> (threshold, incoming links as (source, gene, weight, effect, colour, width))."""
    found = {}
    brain = root.find(f".//{SVG}g[@class='brain']")
    for n in brain.findall(f".//{SVG}g[@class='neuron']"):
        name = n.find(f"{SVG}text").text
        found[name] = (int(n.find(f"{SVG}text[@class='threshold']").text), [])
    for line in brain.findall(f".//{SVG}line[@class='link']"):
        m = LINK.match(line.findtext(f"{SVG}title"))
        source, target, gene, weight, effect = m.groups()
        found[target][1].append((source, int(gene), int(weight), int(effect),
                                 line.get("stroke"), float(line.get("stroke-width"))))
    return found


class Pool(PlotCase):
    def plotted(self, data, *args, name="genes"):
        self.write(name, data)
        r = self.run_plot(*args, name)
        self.assertEqual(r.returncode, 0, r.stderr)
        return self.chart(name + ".svg"), r.stderr

    def check_heatmap(self, root, pool):
        members = rows(root)
        self.assertEqual(len(members), len(pool))
        for m, (row, genes) in enumerate(zip(members, pool)):
            self.assertEqual(row.findtext(f"{SVG}title"), f"member {m}")
            cells = row.findall(f"{SVG}rect")
            self.assertEqual(len(cells), 45)
            shown = [int(c.findtext(f"{SVG}title").rsplit(": ", 1)[1]) for c in cells]
            self.assertEqual(shown, genes, f"member {m}")
            xs = [float(c.get("x")) for c in cells]
            self.assertEqual(xs, sorted(xs))
            # Wider gaps between neurons than between a neuron's genes.
            gaps = [b - a for a, b in zip(xs, xs[1:])]
            for j, gap in enumerate(gaps):
                self.assertEqual(gap > gaps[0], j % 5 == 4, j)
        # One colour per value, whichever member or gene it is.
        colour = {}
        for row, genes in zip(members, pool):
            for cell, v in zip(row.findall(f"{SVG}rect"), genes):
                self.assertEqual(colour.setdefault(v, cell.get("fill")), cell.get("fill"), v)

    def check_brain(self, root, genes):
        found = neurons(root)
        self.assertEqual(sorted(found), sorted(w[0] for w in WIRING))
        for k, (name, *sources) in enumerate(WIRING):
            threshold, links = found[name]
            self.assertEqual(threshold, genes[5 * k + 4], name)
            self.assertEqual([(s, g, w, e) for s, g, w, e, _, _ in links],
                             [(s, 5 * k + i, genes[5 * k + i], genes[5 * k + i] - 50)
                              for i, s in enumerate(sources)], name)
        links = [link for _, ls in found.values() for link in ls]
        colours = {(e > 0) - (e < 0): set() for *_, e, _, _ in links}
        for *_, e, colour, _ in links:
            colours[(e > 0) - (e < 0)].add(colour)
        for sign, used in colours.items():
            self.assertEqual(len(used), 1, f"one colour for sign {sign}")
        self.assertEqual(len({c for used in colours.values() for c in used}), len(colours))
        by_size = sorted(links, key=lambda link: abs(link[3]))
        for a, b in zip(by_size, by_size[1:]):
            if abs(a[3]) < abs(b[3]):
                self.assertLess(a[5], b[5])

    def test_evolved_pool(self):
        with open(EVOLVED, "rb") as f:
            data = f.read()
        pool = readpool(data)
        self.assertEqual(len(pool), 24)
        for args, member in (((), 0), (("-m", "17"), 17), (("-m23",), 23)):
            with self.subTest(args=args):
                root, err = self.plotted(data, *args)
                self.assertEqual(err, b"")
                self.assertEqual(root.findtext(f"{SVG}title"), "Gene pool genes")
                self.check_heatmap(root, pool)
                self.check_brain(root, pool[member])
                self.assertEqual(root.find(f".//{SVG}g[@class='brain']").findtext(f"{SVG}title"),
                                 f"brain of member {member}")
                chosen = root.find(f".//{SVG}rect[@class='chosen']")
                row = rows(root)[member].find(f"{SVG}rect")
                self.assertAlmostEqual(float(chosen.get("y")), float(row.get("y")) - 1, delta=0.1)

    def test_colour_scale(self):
        root, _ = self.plotted(poolfile([[0, 25, 50, 75, 99] * 9]))
        scale = root.find(f".//{SVG}g[@class='scale']")
        self.assertEqual([t.text for t in scale.findall(f".//{SVG}text[@class='scalelabel']")],
                         ["0", "25", "50", "75", "99"])
        words = " ".join(t.text for t in scale.iter(f"{SVG}text"))
        self.assertIn("50 is the neutral weight", words)

        def rgb(cell):
            h = cell.get("fill")
            return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))

        cells = rows(root)[0].findall(f"{SVG}rect")
        low, mid, high = rgb(cells[0]), rgb(cells[2]), rgb(cells[4])
        self.assertGreater(low[2], low[0] + 50)    # 0 is blue
        self.assertGreater(high[0], high[2] + 50)  # 99 is red
        self.assertGreater(min(mid), 230)          # 50 is near white

    def test_tolerant_reading(self):
        genes = [[(m * 7 + j) % 100 for j in range(45)] for m in range(3)]
        data = ("\t" + "\r\n".join(" ".join(map(str, g)) for g in genes) + "  ").encode()
        root, err = self.plotted(data)
        self.assertEqual(err, b"")
        self.check_heatmap(root, genes)

        damaged = poolfile(genes).replace(b"07 08 09", b"-7 100 +9", 1) + b"01 02 03\n"
        root, err = self.plotted(damaged, "-m", "2")
        self.assertEqual(err, b"quibplot: genes: 2 values outside 0..99 count as 50\n"
                              b"quibplot: genes: the last 3 values make no whole member of 45 "
                              b"genes and are left out\n")
        read = readpool(damaged)
        self.assertEqual(read[0][7:10], [50, 50, 9])
        self.check_heatmap(root, read)
        self.check_brain(root, read[2])

    def test_neurons_that_cannot_change(self):
        genes = [50] * 45
        genes[4] = 0                 # t1: every sum reaches 0
        genes[9] = 99                # t2: the sum can't reach 396 with weights 50
        genes[10:15] = [99] * 5      # t3: only when all four are on
        root, _ = self.plotted(poolfile([genes]))
        said = {n.find(f"{SVG}text").text: n.findtext(f"{SVG}text[@class='constant']")
                for n in root.findall(f".//{SVG}g[@class='neuron']")}
        self.assertEqual(said["t1"], "always fires")
        self.assertEqual(said["t2"], "never fires")
        self.assertIsNone(said["t3"])
        self.assertEqual(said["u1"], "always fires")  # 4 * 50 = 200, every sum is 200

    def test_markup_in_the_name_and_output_rules(self):
        data = poolfile([[m] * 45 for m in range(4)])
        root, _ = self.plotted(data, name="a&b <c>.pool")
        self.assertEqual(root.findtext(f"{SVG}title"), "Gene pool a&b <c>.pool")

        for args, stdin in ((["-o", "-", "p"], b""), (["-m3", "-"], data), (["-o-", "-"], data)):
            with self.subTest(args=args):
                self.write("p", data)
                r = self.run_plot(*args, stdin=stdin)
                self.assertEqual((r.returncode, r.stderr), (0, b""))
                self.write("out.svg", r.stdout)
                self.assertEqual(len(rows(self.chart("out.svg"))), 4)
        r = self.run_plot("-o", "pic.svg", "-m", "1", "p")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, b"", b""))
        self.assertEqual(neurons(self.chart("pic.svg"))["t1"][0], 1)
        self.assertEqual(sorted(f for f in os.listdir(self.dir) if f.endswith(".svg")),
                         ["a&b <c>.pool.svg", "out.svg", "pic.svg"])
