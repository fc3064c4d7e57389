# Every program plays its years through the one year frame, oneyear: none
# holds a second year for its threads (crewyear), and no display is asked
# whether a year is shown (fieldseen): the program says so to oneyear. The
# entry points only tests use are declared apart, in evolution/yearparts.h.
import glob
import os
import re
import subprocess
import unittest

from locate import ROOT, find_binary

PROGRAMS = [find_binary("QUIBRUN", "quibrun"), find_binary("QUIBTTY", "quibtty")]
if os.environ.get("QUIBGFX"):
    PROGRAMS.append(os.environ["QUIBGFX"])


def defined(path):
    out = subprocess.run(["nm", "-C", "--defined-only", path], capture_output=True, text=True,
                         check=True).stdout
    return [line.split(" ", 2)[2] for line in out.splitlines() if line.count(" ") >= 2]


class OneFrame(unittest.TestCase):
    def test_no_second_year_and_no_display_asked(self):
        for path in PROGRAMS:
            with self.subTest(program=os.path.basename(path)):
                names = defined(path)
                self.assertTrue(any(n.startswith("quib::") for n in names), "no names read")
                for gone in ("quib::crewyear(", "quib::fieldseen("):
                    self.assertEqual([n for n in names if n.startswith(gone)], [])

    def test_parts_only_tests_use_are_not_in_the_public_headers(self):
        declared = re.compile(r"\b(mutate|crewsize|rankcompare)\s*\(")
        headers = [h for folder in ("core", "evolution", "cli", "display")
                   for h in glob.glob(os.path.join(ROOT, folder, "*.h"))]
        self.assertTrue(headers, "no headers under " + ROOT)
        for header in headers:
            if os.path.basename(header) == "yearparts.h":
                continue
            with open(header) as f:
                found = declared.findall(f.read())
            self.assertEqual(found, [], os.path.relpath(header, ROOT))


if __name__ == "__main__":
    unittest.main()
