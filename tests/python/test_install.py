# cmake --install puts the module in the interpreter's package folder under
# the prefix, where `import quib` finds it with PYTHONPATH set, away from
# the build.
import glob
import os
import subprocess
import sys
import sysconfig

from programs import BUILD


def test_the_installed_module_imports_and_runs(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BUILD, "--prefix", str(prefix), "--component", "python"],
                   check=True, stdout=subprocess.DEVNULL)
    packages = prefix / os.path.relpath(sysconfig.get_path("platlib"), sysconfig.get_path("data"))
    found = glob.glob(str(prefix / "**" / "quib*.so"), recursive=True)
    assert [os.path.dirname(f) for f in found] == [str(packages)]
    env = {k: v for k, v in os.environ.items() if not k.startswith("QUIB")}
    env["PYTHONPATH"] = str(packages)
    r = subprocess.run([sys.executable, "-c", "import quib; print(quib.__file__); "
                        "print(len(quib.Run(quib.Settings(rnd=1)).years(3)))"],
                       cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    assert (r.returncode, r.stderr) == (0, "")
    assert r.stdout == "%s\n3\n" % found[0]
