"""Installs the build into a temporary prefix and runs what was installed:
every program answers -h, and every program has its manual page."""
import os
import subprocess
import sys
import tempfile


def main():
    build = sys.argv[1]
    programs = sys.argv[2:]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        problems = []
        for p in programs:
            exe = os.path.join(prefix, "bin", p)
            if not os.access(exe, os.X_OK):
                problems.append(f"{exe} not installed")
                continue
            r = subprocess.run([exe, "-h"], capture_output=True, text=True, stdin=subprocess.DEVNULL)
            if r.returncode != 0 or "Usage" not in r.stdout + r.stderr:
                problems.append(f"{p} -h: status {r.returncode}, output {r.stdout[:200]!r}")
            page = os.path.join(prefix, "share", "man", "man1", p + ".1")
            if not os.path.isfile(page):
                problems.append(f"{page} not installed")
        for line in problems:
            print(line)
        sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
