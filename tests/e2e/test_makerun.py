# make run, as a newcomer types it: quibtty plays in ~/snails, outside the
# checkout, where the pool that ARGS names is written and found again. The
# build folder is a stand-in that only names the quibtty under test, so
# that make builds nothing.
import os
import shutil
import subprocess
import unittest

from locate import ROOT
from ptyrun import QUIBTTY, PtyRun, childenv, read, tempdir


def standinbuild(folder):
    """A CMake build folder whose target quibtty builds nothing, beside a
    link to the quibtty under test."""
    source = os.path.join(folder, "source")
    os.mkdir(source)
    with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.21)\nproject(standin LANGUAGES NONE)\n"
                "add_custom_target(quibtty)\n")
    build = os.path.join(folder, "build")
    subprocess.run(["cmake", "-S", source, "-B", build], check=True, capture_output=True,
                   timeout=60)
    os.symlink(os.path.abspath(QUIBTTY), os.path.join(build, "quibtty"))
    return build


class MakeRun(unittest.TestCase):
    def test_the_pool_goes_to_snails_in_home(self):
        if not shutil.which("make"):
            self.fail("make is not installed")
        home = tempdir(self.addCleanup)
        build = standinbuild(home)
        before = sorted(os.listdir(ROOT))
        # -o configure: the set-up step is another test's; make's own
        # settings of a make that runs these tests are not this one's.
        env = {k: v for k, v in childenv(HOME=home).items()
               if k not in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL")}
        for args in ("-rnd7 -pau0 mypool", "-pau0 mypool"):
            with self.subTest(args=args):
                run = PtyRun([], ROOT, env=env, winsize=(80, 24), command=[
                    "make", "-s", "-o", "configure", "run", "BUILD=" + build, "JOBS=1",
                    "ARGS=" + args])
                self.addCleanup(run.kill)
                run.wait_for_output(b"Year")
                run.send(b"q")
                self.assertEqual(run.finish(), 0, run.stderr())
                self.assertTrue(run.out.endswith(b"Gene pool written to mypool.\n"),
                                bytes(run.out[-200:]))
        snails = os.path.join(home, "snails")
        self.assertEqual(sorted(os.listdir(snails)),
                         ["mypool", "mypool.log", "mypool.runs.jsonl"])
        # The second run went on from the first one's pool.
        log = read(os.path.join(snails, "mypool.log")).decode()
        self.assertEqual(log.count("new run, options: "), 2, log)
        self.assertEqual(sorted(os.listdir(ROOT)), before, "nothing new in the checkout")


if __name__ == "__main__":
    unittest.main()
