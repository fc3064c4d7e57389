# A start refused before its first year leaves no file of its own that
# holds nothing: not the log or the record a full disk kept empty, not the
# snapshots' folder, not the recording's temporary file once the GIF was
# begun; what was there before stays as it was.
import os
import shutil
import subprocess
import tempfile
import unittest

from locate import find_binary, read
from test_faults_disk import fill, mount_tmpfs

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
DEADLINE = 60.0
FULL = (b"Error writing logfile pool.log: No space left on device.\n"
        b"Error writing run record pool.runs.jsonl: No space left on device.\n")


def run(args, cwd):
    return subprocess.run([QUIBRUN, "-rnd1", "-yrs1"] + args + ["pool"], cwd=cwd,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=DEADLINE)


def contents(d):
    """Every name in d but the filler: a file's bytes, None for a folder."""
    return {n: None if os.path.isdir(os.path.join(d, n)) else read(os.path.join(d, n))
            for n in os.listdir(d) if n != "filler"}


class RefusedStart(unittest.TestCase):
    def tempdir(self):
        d = tempfile.mkdtemp(prefix="quibrefused")
        self.addCleanup(shutil.rmtree, d, True)
        return d

    def test_a_full_disk(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a tmpfs needs root")
        if not shutil.which("mount"):
            self.skipTest("no mount command")
        # (case, quibrun's arguments, files there before)
        cases = [
            ("log and record", [], {}),
            ("and a recording begun", ["-gif1"], {}),
            ("and the snapshots' folder", ["-snap1"], {}),
            ("the same files there before", ["-gif1", "-snap1"],
             {"pool.log": b"", "pool.runs.jsonl": b"", "pool.snap": None}),
        ]
        for name, args, before in cases:
            with self.subTest(case=name):
                mnt = mount_tmpfs(self, "size=64k")
                for f, data in before.items():
                    if data is None:
                        os.mkdir(os.path.join(mnt, f))
                    else:
                        with open(os.path.join(mnt, f), "wb") as out:
                            out.write(data)
                self.assertEqual(fill(mnt, 0), 0)
                r = run(args, mnt)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", FULL))
                self.assertEqual(contents(mnt), before)

    def test_after_the_recording_was_begun(self):
        # The GIF's temporary file is made before the record and the log
        # are opened; a record that can't be opened leaves nothing, a log
        # that can't leaves the record's line of the refused start.
        cases = [
            ("pool.runs.jsonl", b"Error opening run record pool.runs.jsonl: Is a directory.\n",
             ["pool.runs.jsonl"]),
            ("pool.log", b"Error opening logfile pool.log: Is a directory.\n",
             ["pool.log", "pool.runs.jsonl"]),
        ]
        for folder, message, left in cases:
            with self.subTest(folder=folder):
                d = self.tempdir()
                os.mkdir(os.path.join(d, folder))
                r = run(["-gif1"], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", message))
                self.assertEqual(sorted(os.listdir(d)), left, "no temporary file")


if __name__ == "__main__":
    unittest.main()
