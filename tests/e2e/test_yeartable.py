# quibrun -csv1: NAME.years.csv holds a row per completed year whose figures
# are its log line's, whose spread is ordered and ends at the top score, and
# whose diversity is the pool the year left (its snapshot); a resumed run
# appends under the one header, and a run without the option writes none.
import csv
import itertools
import os
import shutil
import subprocess
import tempfile
import unittest

from locate import find_binary, read

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
DEADLINE = 120.0
HEADER = ["year", "top", "avg", "perc", "min", "q1", "median", "q3", "max", "diversity"]


def yearfigures(path):
    """year, top, avg, perc of each of the log's year lines."""
    rows = []
    for line in (read(path) or b"").decode().splitlines():
        w = line.split()
        if w and w[0] == "year":
            rows.append([int(w[1]), int(w[3]), int(w[5]), int(w[7])])
    return rows


def diversity(path, members=24):
    """Mean over pairs of members of the summed absolute gene differences."""
    values = [int(v) for v in read(path).split()]
    pool = [values[i * 45:(i + 1) * 45] for i in range(members)]
    pairs = list(itertools.combinations(pool, 2))
    return sum(sum(abs(x - y) for x, y in zip(a, b)) for a, b in pairs) / len(pairs)


class YearTable(unittest.TestCase):
    def tempdir(self):
        d = tempfile.mkdtemp(prefix="quibtable")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def quibrun(self, d, *args):
        r = subprocess.run([QUIBRUN, "-rnd3"] + list(args) + ["pool"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, 0, r.stderr)
        return r

    def table(self, d):
        with open(os.path.join(d, "pool.years.csv"), newline="") as f:
            return list(csv.reader(f))

    def test_rows_are_the_log_years_and_snapshots(self):
        d = self.tempdir()
        self.quibrun(d, "-yrs40", "-csv1", "-snap1")
        rows = self.table(d)
        self.assertEqual(rows[0], HEADER)
        body = rows[1:]
        self.assertEqual([[int(v) for v in r[:4]] for r in body],
                         yearfigures(os.path.join(d, "pool.log")))
        self.assertEqual([int(r[0]) for r in body], list(range(40)))
        for r in body:
            top, low, q1, median, q3, high = (int(v) for v in r[1:2] + r[4:9])
            self.assertTrue(low <= q1 <= median <= q3 <= high, r)
            self.assertEqual(high, top, r)
            # Row K's pool is the one year K left: snapshot K + 1.
            snap = os.path.join(d, "pool.snap", "year%d" % (int(r[0]) + 1))
            self.assertAlmostEqual(float(r[9]), diversity(snap), places=3, msg=r)
        # The pool converges, so its spread is not a constant.
        self.assertGreater(len({r[9] for r in body}), 1)
        try:
            import pandas
        except ImportError:
            return
        frame = pandas.read_csv(os.path.join(d, "pool.years.csv"))
        self.assertEqual(list(frame.columns), HEADER)
        self.assertEqual(frame["top"].tolist(), [int(r[1]) for r in body])
        self.assertEqual(frame["median"].tolist(), [int(r[6]) for r in body])

    def test_a_resumed_run_appends_as_the_whole_run_wrote(self):
        whole, cut = self.tempdir(), self.tempdir()
        self.quibrun(whole, "-yrs30", "-csv1", "-res1", "-j1")
        self.quibrun(cut, "-yrs12", "-csv1", "-res1", "-j4")
        self.quibrun(cut, "-yrs30", "-csv1", "-res1", "-j2")
        self.assertEqual(read(os.path.join(cut, "pool.years.csv")),
                         read(os.path.join(whole, "pool.years.csv")))
        self.assertEqual(len(self.table(cut)), 31)

    def test_without_the_option_no_table_and_the_same_files(self):
        plain, kept = self.tempdir(), self.tempdir()
        self.quibrun(plain, "-yrs10", "-res1")
        self.quibrun(kept, "-yrs10", "-res1", "-csv1")
        self.assertFalse(os.path.exists(os.path.join(plain, "pool.years.csv")))
        for name in ("pool", "pool.resume"):
            self.assertEqual(read(os.path.join(plain, name)), read(os.path.join(kept, name)),
                             name)
        self.assertEqual(yearfigures(os.path.join(plain, "pool.log")),
                         yearfigures(os.path.join(kept, "pool.log")))


if __name__ == "__main__":
    unittest.main()
