# The run log's two readers, quibplot's (plot/runlog.cpp, printed by the
# quiblogdump helper) and the sweeps' (scripts/quiblog.py), on a log that
# quibrun wrote, cut off as a full disk leaves it and run on, with lines
# after it that no run writes: both find the same runs, years and figures,
# and those figures are the ones the lines were written from. Then a run
# stopped, resumed, killed and resumed again, read as one run.
import math
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from sweepcheck import ROOT, SCRIPTS, quibrun, read

sys.path.insert(0, SCRIPTS)
import quiblog  # noqa: E402


def logdump(path):
    """The log as quibplot reads it, as the helper prints it."""
    helper = os.environ.get("QUIBLOGDUMP") or os.path.join(ROOT, "build", "plot", "quiblogdump")
    done = subprocess.run([helper, path], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("quiblogdump: %r" % done.stderr)
    return done.stdout.split(b"\n")[:-1]


def moduleread(path):
    """The log as the module reads it, in the helper's terms: a header
    starts a run, a year line's figures go to the run, a blank line says
    nothing, and any other line is skipped."""
    runs, skipped = [], []
    last = None  # the year of the last year line read
    with open(path, "rb") as f:
        lines = quiblog.loglines(f, os.fstat(f.fileno()).st_size)
        for number, (line, whole, _) in enumerate(lines, 1):
            body = line[:-1] if whole and line.endswith(b"\r") else line
            resumed = quiblog.resumedat(line)
            if resumed is not None and runs and last is not None and last + 1 == resumed:
                continue  # the years go on in the run before
            if quiblog.isheader(line) or resumed is not None:
                options = body.split(b"options:", 1)[1]
                runs.append([b"run header " + (options[1:] if options[:1] == b" " else options)])
                last = None
            elif whole and not body.strip(b" \t"):
                continue
            elif whole and quiblog.yearline(line):
                runs[-1].append(b"year %d %d %d %d" % quiblog.yearline(line))
                last = quiblog.yearline(line)[0]
            else:
                skipped.append(b"skipped %d" % number)
    return [line for run in runs for line in run] + skipped


class LogReaders(unittest.TestCase):
    def test_both_read_what_quibrun_wrote_and_what_damage_left(self):
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "pool.log")

            def run(*args):
                done = subprocess.run([quibrun(), *args, "pool"], cwd=folder,
                                      stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)

            run("-rnd1", "-yrs5")
            whole = read(log)
            self.assertEqual(logdump(log), moduleread(log))
            # Each year line's figures, written again, are the line.
            written = whole.split(b"\n")[1:-1]
            years = [quiblog.yearline(line) for line in written]
            self.assertEqual([b"year %-4d top %-4d avg %-4d perc %-3d" % y for y in years],
                             written)
            self.assertEqual([y[0] for y in years], list(range(5)))
            self.assertEqual(logdump(log)[1:], [b"year %d %d %d %d" % y for y in years])
            last = quiblog.readlog(log)
            self.assertEqual((last.runs, last.years, last.last, last.means),
                             (1, 5, years[-1], list(years[-1][1:])))

            # The last line cut short, as a full disk leaves it; the next run
            # ends it and starts its own.
            with open(log, "r+b") as f:
                f.truncate(len(whole) - 20)
            run("-rnd1", "-yrs3")
            with open(log, "ab") as f:
                f.write(b"new run, options: by hand\r\n"
                        b"year 0 top 999999999999999 avg 1 perc 2\n"
                        b"year 1 top 1000000000000000 avg 1 perc 2\n"
                        b"year 2\ttop 3\tavg 4\tperc 5 \r\n"
                        b" \t\n"
                        b"year 3    top 18446744073709551617 avg 1 perc 1\n" +
                        b"year 4    top 1    avg 1    perc 1" + b" " * 70000 + b"\n" +
                        b"year 5    top 1    avg 1    pe")
            dump = logdump(log)
            self.assertEqual(dump, moduleread(log))
            headers = [line for line in dump if line.startswith(b"run")]
            self.assertEqual(headers, [b"run header -rnd1 -yrs5 pool", b"run header -rnd1 -yrs3 pool",
                                       b"run header by hand"])
            self.assertEqual(dump[dump.index(headers[2]) + 1:],
                             [b"year 0 999999999999999 1 2", b"year 2 3 4 5",
                              b"skipped 6", b"skipped 13", b"skipped 16", b"skipped 17",
                              b"skipped 18"])
            # The sweeps count every line that begins as a year line, the
            # cut one too; only a whole one has figures.
            last = quiblog.readlog(log)
            self.assertEqual((last.runs, last.years, last.last, last.means), (3, 6, None, None))


    def test_both_join_a_resumed_run_where_its_years_go_on(self):
        # And where they don't (a kill after the save: the years are played
        # again), the resumed run is a run of its own to both.
        with tempfile.TemporaryDirectory() as folder:
            log = os.path.join(folder, "pool.log")
            for years in (5, 8):
                done = subprocess.run([quibrun(), "-rnd1", "-yrs%d" % years, "-res1", "pool"],
                                      cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                      timeout=120)
                self.assertEqual(done.returncode, 0, done.stderr)
            with open(log, "ab") as f:
                f.write(b"resumed run at year 6, options: again\n"
                        b"year 6    top 1    avg 1    perc 1  \n")
            dump = logdump(log)
            self.assertEqual(dump, moduleread(log))
            self.assertEqual([line for line in dump if line.startswith(b"run")],
                             [b"run header -rnd1 -yrs5 -res1 pool", b"run header again"])
            self.assertEqual(len(dump), 2 + 8 + 1)

    def test_resumed_years_join_the_run_they_go_on_from(self):
        # Stopped by a signal after its save, resumed, killed before the
        # next save (its years after the first stop are played again) and
        # resumed to its end: the module reads the years of the run never
        # stopped, and where it was resumed, from its log and its table.
        years = 2000
        args = ["-x200", "-y200", "-g48", "-mon2", "-rnd7", "-yrs%d" % years, "-res1", "-csv1",
                "pool"]
        with tempfile.TemporaryDirectory() as whole, tempfile.TemporaryDirectory() as cut:
            def run(folder, stop=None, after=0):
                p = subprocess.Popen([quibrun(), *args], cwd=folder, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                log = os.path.join(folder, "pool.log")
                end = time.monotonic() + 120
                while stop and p.poll() is None and time.monotonic() < end:
                    if (read(log) if os.path.exists(log) else b"").count(b"\nyear ") >= after:
                        p.send_signal(stop)
                        break
                    time.sleep(0.002)
                p.communicate(timeout=120)
                return p.returncode

            self.assertEqual(run(whole), 0)
            self.assertEqual(run(cut, signal.SIGTERM, 300), 128 + signal.SIGTERM)
            stopped = quiblog.readlog(os.path.join(cut, "pool.log")).years
            self.assertEqual(run(cut, signal.SIGKILL, stopped + 600), -signal.SIGKILL)
            self.assertEqual(run(cut), 0)

            lines = read(os.path.join(whole, "pool.log")).split(b"\n")[1:-1]
            figures = [quiblog.yearline(line) for line in lines]
            tail = figures[-math.ceil(years / 10):]
            means = [sum(f[i] for f in tail) / len(tail) for i in (1, 2, 3)]
            joined = quiblog.readlog(os.path.join(cut, "pool.log"))
            self.assertEqual((joined.runs, joined.years, joined.resumed, joined.last,
                              joined.means), (3, years, [stopped, stopped], figures[-1], means))
            self.assertLess(stopped, years)
            rows = read(os.path.join(whole, "pool.years.csv")).decode().split("\n")[1:-1]
            spread = [[float(v) for v in row.split(",")[4:]] for row in rows][-len(tail):]
            means = [sum(r[i] for r in spread) / len(spread) for i in range(6)]
            self.assertEqual(quiblog.readtable(os.path.join(cut, "pool.years.csv"), years), means)


if __name__ == "__main__":
    unittest.main()
