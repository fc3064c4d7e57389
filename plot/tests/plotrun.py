# Runs the quibplot binary named by $QUIBPLOT in a scratch directory and
# reads its chart back with Python's XML parser.
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as E

QUIBPLOT = os.environ.get("QUIBPLOT", "quibplot")
HERE = os.path.dirname(os.path.abspath(__file__))
SVG = "{http://www.w3.org/2000/svg}"
YEAR = re.compile(rb"year (\d+) +top (\d+) +avg (\d+) +perc (\d+) *\r?$")


def yearline(year, top, avg, perc):
    return b"year %-4d top %-4d avg %-4d perc %-3d\n" % (year, top, avg, perc)


class PlotCase(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.dir = self._dir.name

    def tearDown(self):
        self._dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir, name)

    def write(self, name, data):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "wb") as f:
            f.write(data)
        return name

    def run_plot(self, *args, stdin=b""):
        return subprocess.run([QUIBPLOT, *args], cwd=self.dir, input=stdin,
                              capture_output=True, timeout=60)

    def chart(self, name):
        """The parsed SVG; fails the test if it is not well-formed XML."""
        try:
            return E.parse(self.path(name)).getroot()
        except E.ParseError as e:
            self.fail(f"{name} is not well-formed: {e}")


def runs(root):
    return root.findall(f"{SVG}g[@class='run']")


def points(el):
    return [tuple(map(float, p.split(","))) for p in el.get("points").split()]
