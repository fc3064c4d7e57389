# quibrun's rounds on several threads (-jN) against one round after
# another (-j1): the same year lines, pool and recording for every setting
# that changes what a round draws or how a year splits into rounds, and the
# pool of the last completed year when a signal stops a run at a random
# moment, and under a memory limit that leaves room for fewer threads.
import os
import random
import resource
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

from locate import find_binary, read

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
DEADLINE = 120.0  # seconds; only reached when something hangs
WRITTEN = b"Gene pool written to pool.\n"


def limit(memory):
    """A child's set-up that limits its address space, as `ulimit -v` does."""
    if memory is None:
        return None
    return lambda: resource.setrlimit(resource.RLIMIT_AS, (memory, memory))


def yearlines(path):
    return [l for l in (read(path) or b"").decode().splitlines(True) if l.startswith("year ")]


class Case(unittest.TestCase):
    def tempdir(self):
        d = tempfile.mkdtemp(prefix="quibjobs")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def years(self, args, start=None, memory=None):
        """Year lines, pool and recording of a run that ends by itself, in
        memory bytes of address space if given."""
        d = self.tempdir()
        if start is not None:
            with open(os.path.join(d, "pool"), "wb") as f:
                f.write(start)
        r = subprocess.run([QUIBRUN] + args + ["pool"], cwd=d, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=DEADLINE, preexec_fn=limit(memory))
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, WRITTEN, b""), args)
        return (yearlines(os.path.join(d, "pool.log")), read(os.path.join(d, "pool")),
                read(os.path.join(d, "pool.gif")))


class SameYears(Case):
    def test_threads_change_nothing(self):
        # Pools that fit one round, fill rounds, end on a part-full round,
        # span many; months; each brain input off; a recording, whose years
        # stay on one thread while the others do not.
        cases = [
            (["-g24"], 4), (["-g25"], 6), (["-g100"], 5), (["-g2400"], 3), (["-g32767"], 1),
            (["-g100", "-mon3"], 3), (["-g3", "-mon5"], 4),
            (["-g100", "-MTV0"], 3), (["-g100", "-e00"], 3), (["-g100", "-e10"], 3),
            (["-g100", "-cof0"], 3), (["-g100", "-e00", "-e10", "-cof0", "-MTV0"], 3),
            (["-g60", "-d5", "-x40", "-y20", "-day1", "-ms30"], 5),
            (["-g48", "-gif2"], 4),
        ]
        for args, years in cases:
            with self.subTest(args=args):
                common = ["-rnd3", "-yrs%d" % years] + args
                alone = self.years(common + ["-j1"])
                self.assertEqual(len(alone[0]), years)
                self.assertEqual(self.years(common + ["-j8"]), alone)
                # No -j: a thread for each core the process may use.
                self.assertEqual(self.years(common), alone)


class Stopping(Case):
    def test_a_signal_at_any_moment_leaves_the_last_completed_year(self):
        # From a pool of its own, of the run's size, so that a stop before
        # the first year has ended leaves that pool as it was.
        starts = {}
        seed = random.randrange(1 << 30)
        pick = random.Random(seed)
        settings = [["-g2400"], ["-g100", "-mon3"], ["-g32767"], ["-g100", "-MTV0", "-cof0"]]
        sigs = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP]
        for trial in range(8):
            args = ["-rnd%d" % pick.randrange(32768)] + settings[trial % len(settings)]
            sig = sigs[trial % len(sigs)]
            years = 0 if trial % 2 else 2000000
            wait = pick.uniform(0.0, 0.4)
            with self.subTest(trial=trial, args=args, signal=sig.name, after=wait, seed=seed):
                key = tuple(args[1:])
                if key not in starts:
                    starts[key] = self.years(["-rnd11", "-yrs1"] + args[1:])[1]
                start = starts[key]
                d = self.tempdir()
                with open(os.path.join(d, "pool"), "wb") as f:
                    f.write(start)
                proc = subprocess.Popen([QUIBRUN, "-j8", "-yrs%d" % years] + args + ["pool"],
                                        cwd=d, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, start_new_session=True)
                # A signal before main has caught them would end the
                # process by its default action: wait for the log, which
                # is opened after.
                log = os.path.join(d, "pool.log")
                until = time.monotonic() + DEADLINE
                while not os.path.exists(log) and proc.poll() is None and time.monotonic() < until:
                    time.sleep(0.001)
                time.sleep(wait)
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=DEADLINE)
                status = 0 if years == 0 else 128 + sig
                self.assertEqual((proc.returncode, out, err), (status, WRITTEN, b""))
                lines = yearlines(os.path.join(d, "pool.log"))
                pool = read(os.path.join(d, "pool"))
                if not lines:
                    self.assertEqual(pool, start)
                    continue
                alone = self.years(["-j1", "-yrs%d" % len(lines)] + args, start)
                self.assertEqual(alone[:2], (lines, pool))


class Memory(Case):
    def setUp(self):
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizer's shadow memory does not fit under an address-space limit")

    def test_threads_give_way_to_memory(self):
        # Each thread's stack and heap take some 72 MB of address space:
        # these limits hold a few threads or a few dozen, and one with room
        # to spare.
        common = ["-rnd1", "-yrs3", "-g2400"]
        alone = self.years(common + ["-j1"])
        for memory_kb, jobs in [(2000000, 64), (1000000, 64), (2000000, 1024), (1000000, 1024),
                                (100000, 64)]:
            with self.subTest(memory_kb=memory_kb, jobs=jobs):
                self.assertEqual(self.years(common + ["-j%d" % jobs], memory=memory_kb << 10),
                                 alone)

    def test_no_room_for_one_thread_is_out_of_memory(self):
        d = self.tempdir()
        r = subprocess.run([QUIBRUN, "-yrs1", "-x20000", "-y20000", "-j64", "pool"], cwd=d,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE,
                           preexec_fn=limit(300 << 20))
        self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", b"Out of memory!\n"))
        self.assertIsNone(read(os.path.join(d, "pool")))


if __name__ == "__main__":
    unittest.main()
