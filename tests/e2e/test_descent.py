# quibrun -phy1 and -phy2: NAME.phylogeny.csv is a forest rooted at the
# starting pool whose living tips are the pool, each taxon's ancestor the
# member its year's copies bred it from (held to the ranking of the scores,
# the log's figures and the snapshots' genes); -phy1 is -phy2's file
# pruned to the living pool's ancestors; both are the same for -j1 and -j8
# and after stops by SIGTERM and resumes; networkx reads them as trees.
import csv
import json
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from locate import find_binary, read
from test_faults_disk import fill, mount_tmpfs

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
DEADLINE = 120.0  # seconds; only reached when something hangs
HEADER = ["id", "ancestor_list", "origin_time", "destruction_time", "score", "slot"]
# A field big enough that a year takes about a millisecond, so that a stop
# lands well inside the run.
SLOW = ["-x200", "-y200", "-g48", "-mon2", "-rnd7", "-res1"]
SLOWYEARS = 600


def taxa(path):
    """The file's rows as dicts of numbers (None for an empty field), the
    ancestor as an id or None; fails on another header."""
    with open(path, newline="") as f:
        rows = list(csv.reader(f))
    assert rows[0] == HEADER, rows[0]
    found = []
    for r in rows[1:]:
        up = json.loads(r[1])
        assert len(up) <= 1, r
        found.append({"id": int(r[0]), "ancestor": up[0] if up else None,
                      "origin": int(r[2]),
                      "destruction": int(r[3]) if r[3] else None,
                      "score": int(r[4]) if r[4] else None, "slot": int(r[5])})
    return found


def yearfigures(path):
    """(top, avg) of each of the log's year lines, by year."""
    found = {}
    for line in read(path).decode().splitlines():
        w = line.split()
        if w and w[0] == "year":
            found[int(w[1])] = (int(w[3]), int(w[5]))
    return found


def genes(path):
    values = [int(v) for v in read(path).split()]
    return [values[i:i + 45] for i in range(0, len(values), 45)]


def kept(rows):
    """rows pruned to the living taxa and their ancestors."""
    byid = {r["id"]: r for r in rows}
    keep = set()
    for r in rows:
        if r["destruction"] is None:
            t = r["id"]
            while t is not None and t not in keep:
                keep.add(t)
                t = byid[t]["ancestor"]
    return [r for r in rows if r["id"] in keep]


class Descent(unittest.TestCase):
    def tempdir(self):
        d = tempfile.mkdtemp(prefix="quibdescent")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def quibrun(self, d, *args, status=0):
        r = subprocess.run([QUIBRUN] + list(args) + ["pool"], cwd=d, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=DEADLINE)
        self.assertEqual(r.returncode, status, r.stderr)
        return r

    def phylogeny(self, d):
        return os.path.join(d, "pool.phylogeny.csv")

    def assertForest(self, rows, members, years, pruned):
        """Unique ids in order, every ancestor there and of the year before,
        roots only at 0, the living the pool at years, and tips: pruned, the
        only tips."""
        ids = [r["id"] for r in rows]
        self.assertEqual(ids, sorted(set(ids)))
        byid = {r["id"]: r for r in rows}
        for r in rows:
            self.assertEqual(r["id"], r["origin"] * members + r["slot"], r)
            if r["ancestor"] is None:
                self.assertEqual(r["origin"], 0, r)
            else:
                self.assertIn(r["ancestor"], byid, r)
                self.assertEqual(byid[r["ancestor"]]["origin"], r["origin"] - 1, r)
            if r["destruction"] is None:
                self.assertIsNone(r["score"], r)
            else:
                self.assertEqual(r["destruction"], r["origin"] + 1, r)
                self.assertIsNotNone(r["score"], r)
        living = [r for r in rows if r["destruction"] is None]
        self.assertEqual([(r["origin"], r["slot"]) for r in living],
                         [(years, s) for s in range(members)])
        parents = {r["ancestor"] for r in rows}
        tips = {r["id"] for r in rows if r["id"] not in parents}
        self.assertTrue({r["id"] for r in living} <= tips)
        if pruned:
            self.assertEqual(tips, {r["id"] for r in living})

    def test_each_taxon_descends_from_what_its_year_copied(self):
        d = self.tempdir()
        years, members = 15, 24
        self.quibrun(d, "-rnd3", "-yrs%d" % years, "-phy2", "-snap1")
        rows = taxa(self.phylogeny(d))
        self.assertEqual(len(rows), members * (years + 1))
        self.assertForest(rows, members, years, False)
        figures = yearfigures(os.path.join(d, "pool.log"))
        byid = {r["id"]: r for r in rows}
        for y in range(years):
            score = [r["score"] for r in rows if r["origin"] == y]
            self.assertEqual((max(score), (sum(score) + members // 2) // members), figures[y])
            # The stable ranking by score: the best third's copies replace
            # the worst third, rank for rank; the rest go on as themselves.
            rank = sorted(range(members), key=lambda s: (-score[s], s))
            third = members // 3
            parent = list(range(members))
            for i in range(third):
                parent[rank[members - third + i]] = rank[i]
            children = [r for r in rows if r["origin"] == y + 1]
            self.assertEqual([byid[c["ancestor"]]["slot"] for c in children], parent, y)
            if y == 0:
                continue
            # Snapshot K is the pool after K years: a child's genes are its
            # parent's with at most -ms - 1 = 7 changes.
            before = genes(os.path.join(d, "pool.snap", "year%d" % y))
            after = genes(os.path.join(d, "pool.snap", "year%d" % (y + 1)))
            for s in range(members):
                changed = sum(a != b for a, b in zip(after[s], before[parent[s]]))
                self.assertLessEqual(changed, 7, (y, s))
        # The last snapshot is the pool saved, the tips' genes.
        self.assertEqual(read(os.path.join(d, "pool.snap", "year%d" % years)),
                         read(os.path.join(d, "pool")))

    def test_pruned_is_the_whole_cut_to_the_living_ancestry_for_any_jobs(self):
        files = {}
        for keep in (1, 2):
            for jobs in (1, 8):
                d = self.tempdir()
                self.quibrun(d, "-rnd5", "-yrs80", "-phy%d" % keep, "-j%d" % jobs)
                files[keep, jobs] = read(self.phylogeny(d))
        self.assertEqual(files[1, 1], files[1, 8])
        self.assertEqual(files[2, 1], files[2, 8])
        with tempfile.NamedTemporaryFile() as f:
            f.write(files[2, 1])
            f.flush()
            whole = taxa(f.name)
            f.seek(0)
            f.truncate()
            f.write(files[1, 1])
            f.flush()
            pruned = taxa(f.name)
        self.assertForest(pruned, 24, 80, True)
        self.assertForest(whole, 24, 80, False)
        self.assertEqual(pruned, kept(whole))
        self.assertLess(len(pruned), len(whole) // 4)

    def stopat(self, d, year, args):
        """A run in d stopped by SIGTERM once its log has a line for year;
        the years it completed."""
        log = os.path.join(d, "pool.log")
        p = subprocess.Popen([QUIBRUN] + args + ["pool"], cwd=d, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        end = time.monotonic() + DEADLINE

        def lines():
            return (read(log) or b"").count(b"\nyear ")
        while p.poll() is None and lines() <= year and time.monotonic() < end:
            time.sleep(0.002)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=DEADLINE)
        self.assertEqual(out, b"Gene pool written to pool.\n", err)
        self.assertIn(p.returncode, (0, 128 + signal.SIGTERM), err)
        return lines()

    def test_stopped_and_resumed_equals_the_whole_run(self):
        rng = random.Random()
        for keep in (1, 2):
            args = ["-yrs%d" % SLOWYEARS, "-phy%d" % keep] + SLOW
            whole = self.tempdir()
            self.quibrun(whole, *args, "-j8")
            for jobs in (1, 8):
                stops = sorted(rng.sample(range(20, SLOWYEARS - 20), 2))
                with self.subTest(keep=keep, jobs=jobs, stops=stops):
                    d = self.tempdir()
                    done = [self.stopat(d, y, args + ["-j%d" % jobs]) for y in stops]
                    self.assertTrue(all(n < SLOWYEARS for n in done), done)
                    self.quibrun(d, *args, "-j%d" % jobs)
                    self.assertEqual(read(os.path.join(d, "pool")),
                                     read(os.path.join(whole, "pool")))
                    self.assertEqual(read(self.phylogeny(d)), read(self.phylogeny(whole)))
                    self.assertForest(taxa(self.phylogeny(d)), 48, SLOWYEARS, keep == 1)

    def test_a_file_that_does_not_go_on_from_the_resume_is_refused(self):
        def older(d):
            shutil.copy(self.phylogeny(d), os.path.join(d, "kept"))
            self.quibrun(d, "-rnd2", "-yrs20", "-res1", "-phy1")
            shutil.copy(os.path.join(d, "kept"), self.phylogeny(d))
            os.remove(os.path.join(d, "kept"))
            return "-phy1"

        def pruned(d):
            return "-phy2"

        def damaged(d):
            with open(self.phylogeny(d), "a") as f:
                f.write("7,[3],x,,,7\n")
            return "-phy1"

        cases = [
            (older, b"pool.phylogeny.csv: Saved at year 10, not at year 20\n"),
            (pruned, b"pool.phylogeny.csv: Saved with -phy1, not -phy2\n"),
            (damaged, b"pool.phylogeny.csv: Not a line of descent of 24 members (line %d)\n"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                d = self.tempdir()
                self.quibrun(d, "-rnd2", "-yrs10", "-res1", "-phy1")
                option = change(d)
                if b"%d" in message:
                    message = message % len(read(self.phylogeny(d)).splitlines())
                before = {n: read(os.path.join(d, n)) for n in os.listdir(d)}
                r = self.quibrun(d, "-rnd2", "-yrs30", "-res1", option, status=1)
                self.assertEqual((r.stdout, r.stderr), (b"", message))
                self.assertEqual({n: read(os.path.join(d, n)) for n in os.listdir(d)}, before)

    def test_a_full_disk_keeps_the_old_file_and_the_pool(self):
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("mounting a tmpfs needs root")
        unbroken = self.tempdir()
        self.quibrun(unbroken, "-rnd1", "-yrs1000")
        for keep in (1, 2):
            with self.subTest(keep=keep):
                mnt, outside = mount_tmpfs(self, "size=64k"), self.tempdir()
                for name in ("pool.log", "pool.runs.jsonl"):
                    os.symlink(os.path.join(outside, name), os.path.join(mnt, name))
                self.quibrun(mnt, "-rnd1", "-yrs5", "-res1", "-phy%d" % keep)
                old = read(self.phylogeny(mnt))
                # Room for the locks and the pool's and the resume file's new
                # copies, not for the line of descent of 1000 years.
                fill(mnt, 4 * 4096)
                r = self.quibrun(mnt, "-rnd1", "-yrs1000", "-res1", "-phy%d" % keep, status=1)
                self.assertEqual((r.stdout, r.stderr),
                                 (b"Gene pool written to pool.\n",
                                  b"Error writing phylogeny pool.phylogeny.csv: "
                                  b"No space left on device.\n"))
                self.assertEqual(read(os.path.join(mnt, "pool")),
                                 read(os.path.join(unbroken, "pool")))
                self.assertEqual(read(self.phylogeny(mnt)), old)
                self.assertEqual(json.loads(read(os.path.join(mnt, "pool.resume")))
                                 ["years_completed"], 1000)
                self.assertEqual(sorted(os.listdir(mnt)),
                                 ["filler", "pool", "pool.log", "pool.phylogeny.csv",
                                  "pool.resume", "pool.runs.jsonl"])

    def test_without_the_option_no_file_and_the_same_files(self):
        plain, kept_ = self.tempdir(), self.tempdir()
        self.quibrun(plain, "-rnd4", "-yrs10", "-res1")
        self.quibrun(kept_, "-rnd4", "-yrs10", "-res1", "-phy2")
        self.assertFalse(os.path.exists(self.phylogeny(plain)))
        for name in ("pool", "pool.resume"):
            self.assertEqual(read(os.path.join(plain, name)), read(os.path.join(kept_, name)),
                             name)
        record = [json.loads(read(os.path.join(d, "pool.runs.jsonl"))) for d in (plain, kept_)]
        self.assertEqual(record[0]["settings"], record[1]["settings"])

    def test_networkx_reads_trees_rooted_at_the_starting_pool(self):
        try:
            import networkx
        except ImportError:
            if os.environ.get("CI"):
                raise
            raise unittest.SkipTest("python3-networkx is not installed")
        for keep in (1, 2):
            with self.subTest(keep=keep):
                d = self.tempdir()
                self.quibrun(d, "-rnd6", "-yrs60", "-phy%d" % keep)
                g = networkx.DiGraph()
                with open(self.phylogeny(d), newline="") as f:
                    for r in csv.DictReader(f):
                        g.add_node(int(r["id"]), origin=int(r["origin_time"]),
                                   living=not r["destruction_time"])
                        for a in json.loads(r["ancestor_list"]):
                            g.add_edge(a, int(r["id"]))
                self.assertTrue(networkx.is_branching(g))
                roots = [n for n in g if g.in_degree(n) == 0]
                self.assertTrue(roots)
                self.assertEqual({g.nodes[n]["origin"] for n in roots}, {0})
                tips = [n for n in g if g.out_degree(n) == 0]
                living = sorted(n for n in g if g.nodes[n]["living"])
                self.assertEqual(living, [60 * 24 + s for s in range(24)])
                self.assertTrue(set(living) <= set(tips))
                if keep == 1:
                    self.assertEqual(sorted(tips), living)
                    # Sixty years of 24 members: one ancestor of them all.
                    self.assertTrue(networkx.is_arborescence(g))


if __name__ == "__main__":
    unittest.main()
