"""The set-up step on machines without Debian's package tools: with
everything installed it passes without calling apt-get, dpkg-query or
sudo; with a tool missing and no apt-get it names the gap and fails."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
STUBBED = ("apt-get", "dpkg-query", "dpkg", "sudo")


class InstallDeps(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.calls = os.path.join(self.dir, "calls")
        self.bin = os.path.join(self.dir, "bin")
        os.mkdir(self.bin)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, without=()):
        """A PATH of links to every program here, less some, with the
        package tools as stubs that fail and say they were called."""
        for d in os.environ["PATH"].split(os.pathsep):
            if not os.path.isdir(d):
                continue
            for name in os.listdir(d):
                link = os.path.join(self.bin, name)
                if name in without or name in STUBBED or os.path.lexists(link):
                    continue
                os.symlink(os.path.join(d, name), link)
        for name in STUBBED:
            if name in without:
                continue
            stub = os.path.join(self.bin, name)
            with open(stub, "w") as f:
                f.write(f"#!/bin/sh\necho {name} >> {self.calls}\nexit 1\n")
            os.chmod(stub, 0o755)
        return self.bin

    def run_deps(self, path):
        env = dict(os.environ, PATH=path)
        return subprocess.run(["/bin/sh", os.path.join(ROOT, "scripts", "install-deps")],
                              env=env, capture_output=True, text=True, timeout=120)

    def called(self):
        return open(self.calls).read().split() if os.path.exists(self.calls) else []

    def test_everything_installed_needs_no_package_tool(self):
        r = self.run_deps(self.path())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(self.called(), [])

    def test_a_missing_tool_without_apt_get_is_named(self):
        r = self.run_deps(self.path(without=("xdotool", "apt-get")))
        self.assertEqual(r.returncode, 1)
        self.assertIn("Missing: xdotool", r.stderr)
        self.assertEqual(self.called(), [])


if __name__ == "__main__":
    unittest.main()
