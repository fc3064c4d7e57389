"""Installs the build into a temporary prefix and runs what was installed:
every program answers -h and --version, also when run through a link of
another name, and the install holds these programs and their manual pages,
no more; with quibrun come the sweeps, as quib-sweep-NAME, which answer
--help and sweep with the quibrun beside them, and the module they read runs
with (quiblog.py).
Usage: check_install.py BUILD VERSION PROGRAM..."""
import csv
import os
import shutil
import subprocess
import sys
import tempfile

SWEEPS = ["quib-sweep-parallel", "quib-sweep-slurm", "quib-sweep-summary"]


def run(exe, flag):
    return subprocess.run([exe, flag], capture_output=True, text=True, stdin=subprocess.DEVNULL)


def sweepproblems(prefix):
    """Two runs of three years through the installed quib-sweep-parallel,
    with a decoy where the checkout's build/quibrun would be; the same
    folders prepared through quib-sweep-slurm."""
    problems = []
    bindir = os.path.join(prefix, "bin")
    decoy = os.path.join(prefix, "build", "quibrun")
    os.makedirs(os.path.dirname(decoy))
    with open(decoy, "w") as f:
        f.write("#!/bin/sh\necho 'not the installed quibrun' >&2\nexit 1\n")
    os.chmod(decoy, 0o755)
    env = {k: v for k, v in os.environ.items() if k != "QUIBRUN"}
    quibrun = os.path.join(bindir, "quibrun")
    with tempfile.TemporaryDirectory() as work:
        if not shutil.which("parallel"):
            return ["GNU parallel is not installed (apt-get install parallel)"]
        done = subprocess.run([os.path.join(bindir, "quib-sweep-parallel"), "--summary", "-y", "3",
                               "-o", "out", "--", "1", "2"], cwd=work, env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=120)
        if done.returncode != 0:
            return [f"quib-sweep-parallel: status {done.returncode}, stderr {done.stderr[:300]!r}"]
        for name in ("rnd1", "rnd2"):
            with open(os.path.join(work, "out", name, "cmd")) as f:
                cmd = f.read()
            if not cmd.startswith(quibrun + " "):
                problems.append(f"quib-sweep-parallel ran {cmd.strip()!r}, not {quibrun}")
        with open(os.path.join(work, "out", "summary.csv"), newline="") as f:
            rows = list(csv.DictReader(f))
        if [(r["run"], r["status"], r["years_completed"]) for r in rows] != [
                ("rnd1", "done", "3"), ("rnd2", "done", "3")]:
            problems.append(f"quib-sweep-summary wrote {rows!r}")
        done = subprocess.run([os.path.join(bindir, "quib-sweep-slurm"), "--dry-run", "--summary",
                               "-y", "3", "-o", "slurm", "--", "1"], cwd=work, env=env,
                              capture_output=True, text=True, stdin=subprocess.DEVNULL,
                              timeout=60)
        if done.returncode != 0:
            return problems + [f"quib-sweep-slurm: status {done.returncode}, "
                               f"stderr {done.stderr[:300]!r}"]
        with open(os.path.join(work, "slurm", "rnd1", "cmd")) as f:
            if not f.read().startswith(quibrun + " "):
                problems.append("quib-sweep-slurm prepared a run of another quibrun")
        if os.path.join(bindir, "quib-sweep-summary") not in done.stdout:
            problems.append(f"quib-sweep-slurm's summary job is not quib-sweep-summary: "
                            f"{done.stdout!r}")
    return problems


def main():
    build, version = sys.argv[1], sys.argv[2]
    programs = sys.argv[3:]
    sweeps = SWEEPS if "quibrun" in programs else []
    module = ["quiblog.py"] if sweeps else []
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        problems = []
        listed = {}
        for folder in ("bin", os.path.join("share", "man", "man1")):
            path = os.path.join(prefix, folder)
            listed[folder] = sorted(os.listdir(path)) if os.path.isdir(path) else []
        pages = listed[os.path.join("share", "man", "man1")]
        if listed["bin"] != sorted(programs + sweeps + module):
            problems.append(f"bin holds {listed['bin']}, not {sorted(programs + sweeps + module)}")
        if pages != sorted(p + ".1" for p in programs):
            problems.append(f"man1 holds {pages}, not the pages of {sorted(programs)}")
        for p in programs:
            exe = os.path.join(prefix, "bin", p)
            if not os.access(exe, os.X_OK):
                problems.append(f"{exe} not installed")
                continue
            r = run(exe, "-h")
            if r.returncode != 0 or "Usage" not in r.stdout + r.stderr:
                problems.append(f"{p} -h: status {r.returncode}, output {r.stdout[:200]!r}")
            # The name is the program's own, not the one it was run by.
            link = os.path.join(prefix, "renamed-" + p)
            os.symlink(exe, link)
            for path in (exe, link):
                r = run(path, "--version")
                got = (r.returncode, r.stdout, r.stderr)
                if got != (0, f"{p} {version}\n", ""):
                    problems.append(f"{path} --version: status, stdout, stderr {got!r}")
        for p in sweeps:
            exe = os.path.join(prefix, "bin", p)
            if not os.access(exe, os.X_OK):
                problems.append(f"{exe} not installed")
                continue
            r = run(exe, "--help")
            if r.returncode != 0 or not r.stdout.startswith("Usage: ") or r.stderr:
                problems.append(f"{p} --help: status {r.returncode}, output {r.stdout[:200]!r}, "
                                f"stderr {r.stderr[:200]!r}")
            # The help names the installed scripts, not the checkout's.
            elif p != "quib-sweep-summary" and "scripts/sweep-" in r.stdout:
                problems.append(f"{p} --help names scripts/sweep-*")
        if sweeps and not problems:
            problems += sweepproblems(prefix)
        for line in problems:
            print(line)
        sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
