"""The link-time optimisation probe, when it fails, says so in one line and
leaves its output to a log in the build folder: with a compiler that
fails loudly at -flto, and with emscripten, whose failure is a long
traceback that reads as a failed build."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LOUD = "Traceback (most recent call last):\\n" + "  a frame of the failure\\n" * 40
# Compiles as the system's c++ does, but fails at anything with -flto.
WRAPPER = """#!/bin/sh
for arg; do
  case $arg in
    -flto*) printf '{loud}' >&2; echo "make: *** [probe] Error 1" >&2; exit 1 ;;
  esac
done
exec {cxx} "$@"
"""


class LtoProbe(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="ltoprobe-")
        self.addCleanup(shutil.rmtree, self.tmp)
        self.build = os.path.join(self.tmp, "build")

    def configure(self, *command, env=None):
        done = subprocess.run([*command, "-S", ROOT, "-B", self.build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DBUILD_TESTING=OFF", "-DQUIB_GFX=OFF", "-DQUIB_RUN=OFF"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env,
                              timeout=120)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        out = done.stdout + done.stderr
        log = os.path.join(self.build, "CMakeFiles", "ltoprobe.log")
        self.assertIn("-- No link-time optimisation: the compiler's test of it failed (%s says why)\n"
                      % log, out)
        self.assertNotRegex(out, "(?i)traceback|error")
        with open(log) as f:
            return f.read()

    def test_a_loud_failure_goes_to_the_log(self):
        cxx = shutil.which(os.environ.get("CXX") or "c++")
        self.assertIsNotNone(cxx, "no c++ compiler")
        wrapper = os.path.join(self.tmp, "c++")
        with open(wrapper, "w") as f:
            f.write(WRAPPER.format(loud=LOUD, cxx=cxx))
        os.chmod(wrapper, 0o755)
        log = self.configure("cmake", "-DCMAKE_CXX_COMPILER=" + wrapper)
        self.assertIn(LOUD.replace("\\n", "\n"), log)

    def test_emscripten(self):
        if not shutil.which("emcmake"):
            self.skipTest("no emscripten (make web-deps installs it)")
        env = dict(os.environ, NODE_PATH="/usr/share/nodejs")
        self.assertIn("Traceback", self.configure("emcmake", "cmake", env=env))


if __name__ == "__main__":
    unittest.main()
