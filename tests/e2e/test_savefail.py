# A gene pool that cannot be saved is reported, never claimed as written:
# WRITE ERROR!! on stderr, status 1, no closing line, and the old file (if
# any) left whole, with no temporary file left beside it.
import os
import resource
import shutil
import signal

from ptyrun import SHOW, E2ECase, PtyRun, at, has_year, patternpool, pooltext, read

OLD = pooltext(patternpool())


def no_room():
    # Writes past 2 KiB fail with EFBIG, as on a full disk; the 3 KiB pool
    # does not fit, the log does.
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (2048, 2048))


def make_dir(path):
    os.mkdir(path)


def write_old(path):
    with open(path, "wb") as f:
        f.write(OLD)


def remove_dir(path):
    shutil.rmtree(os.path.dirname(path))


# (name, gene pool file, prepare it, after the start, child set-up,
#  files left, what the gene pool file is at the end)
CASES = [
    ("name is a directory", "pool", make_dir, None, None,
     {"pool", "pool.log"}, lambda path: os.listdir(path) == []),
    ("directory removed", "sub/pool", lambda path: make_dir(os.path.dirname(path)), remove_dir,
     None, set(), lambda path: not os.path.exists(path)),
    ("no room for the new file", "pool", write_old, None, no_room,
     {"pool", "pool.log"}, lambda path: read(path) == OLD),
]


class FailedSave(E2ECase):
    def test_write_error(self):
        for name, pool, prepare, meanwhile, preexec, left, intact in CASES:
            with self.subTest(case=name):
                d = self.tempdir()
                path = os.path.join(d, pool)
                prepare(path)
                run = PtyRun(["-rnd1", "-pau5", pool], d, preexec=preexec)
                self.addCleanup(run.kill)
                run.wait_for(lambda: has_year(path + ".log", 0), "year 0")
                if meanwhile:
                    meanwhile(path)
                run.signal(signal.SIGTERM)
                self.assertEqual(run.finish(), 1)
                err = run.stderr()
                self.assertTrue(err.startswith(b"WRITE ERROR!!\n"), err)
                self.assertLessEqual(err.count(b"\n"), 2, err)
                # The screen is closed as usual, but nothing claims success.
                tail = bytes(run.out[run.out.rfind(at(24, 1)):])
                self.assertEqual(tail.replace(SHOW, b""), at(24, 1))
                self.assertEqual(set(os.listdir(d)), left, "no temporary file left")
                self.assertTrue(intact(path), "the old file is untouched")
                self.assertModeRestored(run)
