# The notebook runs top to bottom, headless, as a reader's would: a cell
# that fails fails the test. Its outputs are not kept in the checkout.
import json
import os
import shutil
import subprocess
import sys

from programs import ROOT

TOUR = os.path.join(ROOT, "examples", "tour.ipynb")


def test_the_tour_runs(tmp_path):
    shutil.copy(TOUR, tmp_path)
    env = dict(os.environ, QUIB_SOURCE_DIR=ROOT, PYDEVD_DISABLE_FILE_VALIDATION="1")
    r = subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute",
                        "--output", "ran.ipynb", "tour.ipynb"], cwd=tmp_path, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=600)
    assert r.returncode == 0, r.stderr
    with open(tmp_path / "ran.ipynb") as f:
        ran = json.load(f)
    code = [c for c in ran["cells"] if c["cell_type"] == "code"]
    assert all(c["execution_count"] for c in code)
    assert not [o for c in code for o in c["outputs"] if o["output_type"] == "error"]


def test_the_tour_is_kept_without_outputs():
    with open(TOUR) as f:
        tour = json.load(f)
    for cell in tour["cells"]:
        if cell["cell_type"] == "code":
            assert cell["outputs"] == [] and cell["execution_count"] is None
