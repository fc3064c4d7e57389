# The README's lines from Python run as written, with this build's module.
import os
import re
import subprocess
import sys

from programs import ROOT
import quib


def test_the_readmes_python_runs():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = re.search(r"^## From Python\n(.*?)^## ", text, re.M | re.S).group(1)
    blocks = re.findall(r"^```python\n(.*?)^```", section, re.M | re.S)
    assert blocks
    env = dict(os.environ, PYTHONPATH=os.path.dirname(quib.__file__))
    for code in blocks:
        r = subprocess.run([sys.executable, "-c", code], cwd=ROOT, env=env, capture_output=True,
                           text=True, timeout=120)
        assert (r.returncode, r.stderr) == (0, ""), code
        assert [line.split()[0] for line in r.stdout.splitlines()] == ["4", "8", "30"]
