"""The manual page's options against the program's own help text: the same
switches, and the same defaults wherever the help shows one."""
import re
import subprocess
import sys


def helpoptions(program):
    out = subprocess.run([program, "-h"], capture_output=True, text=True, check=True).stdout
    opts = {}
    for line in out.splitlines():
        m = re.match(r"^ -(\S+)\s*: (.*?)(?: \((-?\d+)\))?\.$", line)
        if m:
            opts[m.group(1)] = m.group(3)
    return opts


def manoptions(page):
    text = open(page).read()
    opts = {}
    # Each option is a .TP paragraph headed by ".BI \-switch n".
    for m in re.finditer(r"^\.BI \\-(\S+) n\n(.*?)(?=^\.(?:TP|SS|SH))", text, re.S | re.M):
        d = re.search(r"\(default (-?\d+)\)", m.group(2).replace("\n", " "))
        opts[m.group(1)] = d.group(1) if d else None
    return opts


def main():
    page, program = sys.argv[1], sys.argv[2]
    want, have = helpoptions(program), manoptions(page)
    problems = []
    if set(want) != set(have):
        problems.append(f"switches differ: help only {sorted(set(want) - set(have))}, "
                        f"page only {sorted(set(have) - set(want))}")
    for sw, default in want.items():
        if default is not None and have.get(sw) != default:
            problems.append(f"-{sw}: help says default {default}, page says {have.get(sw)}")
    rendered = subprocess.run(["man", "--warnings", "-l", page], capture_output=True, text=True,
                              env={"MANWIDTH": "80", "PATH": "/usr/bin:/bin"})
    if rendered.returncode != 0 or rendered.stderr.strip():
        problems.append("man reports: " + rendered.stderr.strip())
    for p in problems:
        print(p)
    print(f"{len(want)} options compared" if not problems else "", end="")
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
