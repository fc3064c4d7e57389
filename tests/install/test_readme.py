"""The README as a newcomer uses it: its runnable examples run as written
against the programs of this build, and the messages it lists are word for
word what the programs print, as their manual pages list them too.

A block fenced as ```sh runnable runs in its own shell, in order with the
others, in the tour's folder (~/snails, HOME a temporary folder), with this
build's programs and the checkout's scripts first on the PATH. Words after
"runnable": checkout, run from the checkout; tty, on an 80x24
pseudo-terminal with a key pressed once the field is drawn; pandas, only
where python3 has pandas; networkx, only where python3 has networkx or in
CI, which installs it."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from locate import read  # noqa: E402

PROGRAMS = {name: os.environ.get(name.upper()) for name in
            ("quibtty", "quibgfx", "quibrun", "quibplot")}
NEEDED = ("quibtty", "quibrun", "quibplot")
DEADLINE = 120

FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```[ \t]*$", re.M | re.S)


def readme():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        return f.read()


def runnable(text):
    """(words after "runnable", code) of each runnable block, in order."""
    blocks = []
    for m in FENCE.finditer(text):
        words = m.group(1).split()
        if words[1:2] == ["runnable"]:
            blocks.append((set(words[2:]), m.group(2)))
    return blocks


def hasmodule(env, name):
    return subprocess.run(["python3", "-c", "import " + name], env=env,
                          capture_output=True).returncode == 0


def roff(text):
    """A manual page's source as it reads: escapes undone, fonts dropped."""
    for escape, plain in ((r"\(ga", "`"), (r"\(aq", "'"), (r"\(dq", '"'), (r"\-", "-"),
                          (r"\&", ""), (r"\e", "\\")):
        text = text.replace(escape, plain)
    return re.sub(r"\\f[BIRP]", "", text)


def diagnostics(page):
    """The messages a manual page lists: the tags of its DIAGNOSTICS."""
    with open(os.path.join(ROOT, "docs", page), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^\.SH DIAGNOSTICS\n(.*?)^\.SH ", text, re.M | re.S)
    if not m:
        return set()
    return {roff(tag) for tag in re.findall(r"^\.TP\n(.*)$", m.group(1), re.M)}


class Folder:
    """A temporary folder for one test, removed after it."""

    def __init__(self, case):
        self.path = tempfile.mkdtemp(prefix="quibreadme-")
        case.addCleanup(shutil.rmtree, self.path, ignore_errors=True)

    def __truediv__(self, name):
        return os.path.join(self.path, name)


class Examples(unittest.TestCase):
    def setUp(self):
        missing = [n for n in NEEDED if not PROGRAMS[n]]
        if missing:
            self.skipTest("no %s in this build" % ", ".join(missing))
        self.tmp = Folder(self)
        os.makedirs(self.tmp / "home")
        os.makedirs(self.tmp / "tmp")
        path = []
        for program in PROGRAMS.values():
            if program and os.path.dirname(program) not in path:
                path.append(os.path.dirname(program))
        path.append(os.path.join(ROOT, "scripts"))
        self.env = dict(os.environ, HOME=self.tmp / "home", TMPDIR=self.tmp / "tmp",
                        PATH=os.pathsep.join(path + [os.environ.get("PATH", "/usr/bin:/bin")]))

    def runtty(self, code, cwd):
        # ptyrun looks for quibtty as it is imported: only once it is known.
        from ptyrun import PtyRun
        run = PtyRun([], cwd, env=self.env, winsize=(80, 24), command=["sh", "-ec", code])
        self.addCleanup(run.kill)
        run.wait_for_output(b"Day: ")
        run.send(b"q")
        status = run.finish()
        return status, bytes(run.out).decode(errors="replace"), run.stderr().decode(errors="replace")

    def runsh(self, code, cwd):
        done = subprocess.run(["sh", "-ec", code], cwd=cwd, env=self.env, capture_output=True,
                              text=True, stdin=subprocess.DEVNULL, timeout=DEADLINE)
        return done.returncode, done.stdout, done.stderr

    def test_runnable_blocks_run_as_written(self):
        blocks = runnable(readme())
        self.assertTrue(blocks, "the README marks no block runnable")
        tour = os.path.join(self.env["HOME"], "snails")
        pandas = hasmodule(self.env, "pandas")
        networkx = hasmodule(self.env, "networkx") or os.environ.get("CI")
        for words, code in blocks:
            if "pandas" in words and not pandas:
                continue
            if "networkx" in words and not networkx:
                continue
            with self.subTest(block=code):
                cwd = ROOT if "checkout" in words else tour
                os.makedirs(cwd, exist_ok=True)
                run = self.runtty if "tty" in words else self.runsh
                status, out, err = run(code, cwd)
                self.assertEqual(status, 0, "%s\nstdout: %s\nstderr: %s" % (code, out, err))


def inuse(case, tmp, env):
    """A run that holds pond until the test ends."""
    holder = subprocess.Popen([PROGRAMS["quibrun"], "-rnd1", "pond"], cwd=tmp.path,
                              stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)

    def stop():
        holder.send_signal(signal.SIGTERM)
        holder.wait(timeout=DEADLINE)
    case.addCleanup(stop)
    # Its first year line comes after it has locked every file it writes.
    deadline = time.monotonic() + DEADLINE
    while b"year 0" not in (read(tmp / "pond.log") or b""):
        case.assertIsNone(holder.poll(), "the run that holds pond ended")
        case.assertLess(time.monotonic(), deadline, "no year from the run that holds pond")
        time.sleep(0.02)


def notapool(case, tmp, env):
    with open(tmp / "notes.txt", "w") as f:
        f.write("shopping list\n")


def folder(case, tmp, env):
    os.mkdir(tmp / "pond")


def foreignlink(case, tmp, env):
    """In a sticky folder of one user, a link another made."""
    if os.geteuid() != 0:
        case.skipTest("needs root to act as two other users")
    os.chmod(tmp.path, 0o755)
    shared = tmp / "shared"
    os.mkdir(shared)
    os.chmod(shared, 0o1777)
    os.chown(shared, 4243, 4243)
    subprocess.run(["setpriv", "--reuid=4242", "--regid=4242", "--clear-groups",
                    "ln", "-s", tmp / "elsewhere", os.path.join(shared, "pond")], check=True)
    return shared


def headeronly(case, tmp, env):
    with open(tmp / "pond.log", "w") as f:
        f.write("new run, options: -rnd7 pond\n")


def nodisplay(case, tmp, env):
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)


# A terminal too small for quibtty, which the test gives it in place of
# a set-up.
TINY = (20, 6)

# What a newcomer meets: the message as the README and the manual pages
# show it, the program and arguments that bring it, what must be so first
# (a set-up that may name the folder to run in), and the manual pages
# that list it; the README lists all but those marked MANONLY. N stands
# for a process number.
ALLRUNS = ("quibtty.1.in", "quibgfx.1.in", "quibrun.1.in")
SHOWS = ("quibtty.1.in", "quibgfx.1.in")
PLOT = ("quibplot.1",)
MANONLY = "no README"
MESSAGES = [
    ("Option x: need an integer", "quibtty", ["-x", "80"], None, ALLRUNS),
    ("Option y: `rs100' is not an integer", "quibtty", ["-yrs100"], None, SHOWS),
    ("Option yrs: `1e6' is not an integer", "quibrun", ["-yrs1e6"], None, ("quibrun.1.in",)),
    ("Unknown option -zz", "quibtty", ["-zz"], None, ALLRUNS),
    ("Value too low in option -ms0", "quibrun", ["-ms0"], None, ALLRUNS),
    ("Error: -x needs to be a multiple of -d.", "quibtty", ["-x85"], None, ALLRUNS),
    ("The terminal must at least be 80x24!!", "quibtty", ["pond"], TINY, ("quibtty.1.in",)),
    ("pond: In use by another run (process N)", "quibrun", ["-yrs1", "pond"], inuse, ALLRUNS),
    ("notes.txt: Not a gene pool file", "quibrun", ["-yrs1", "notes.txt"], notapool, ALLRUNS),
    ("pond: Is a directory", "quibrun", ["-yrs1", "pond"], folder, ALLRUNS),
    ("pond: Refusing a link owned by another user", "quibrun", ["-yrs1", "pond"], foreignlink,
     ALLRUNS),
    ("Graphics error: x11 not available  (bgi path=.)", "quibgfx", ["-log0", "pond"], nodisplay,
     ("quibgfx.1.in",)),
    ("quibplot: pond.log has no year lines, nothing to draw", "quibplot", ["pond.log"], headeronly,
     PLOT),
    ("quibplot: notes.txt is neither a run log nor a gene pool file: line 1 holds more than numbers",
     "quibplot", ["notes.txt"], notapool, PLOT),
    ("quibplot: cannot open nothere: No such file or directory", "quibplot", ["nothere"], None,
     PLOT + (MANONLY,)),
]


class Messages(unittest.TestCase):
    def said(self, program, args, setup, tmp):
        """The lines the program prints, and its status."""
        env = dict(os.environ, HOME=tmp.path, TMPDIR=tmp.path)
        cwd = tmp.path
        if setup is TINY:
            from ptyrun import PtyRun
            run = PtyRun(args, cwd, env=env, winsize=TINY, command=[program] + args)
            self.addCleanup(run.kill)
            status = run.finish()
            return run.stderr().decode().splitlines(), status
        if setup:
            cwd = setup(self, tmp, env) or cwd
        done = subprocess.run([program] + args, cwd=cwd, env=env, capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=DEADLINE)
        return (done.stderr + done.stdout).splitlines(), done.returncode

    def test_each_message_is_the_programs_own_and_listed(self):
        text = readme()
        for shown, name, args, setup, pages in MESSAGES:
            with self.subTest(message=shown):
                if MANONLY not in pages:
                    self.assertTrue("`%s`" % shown in text, "the README lists no %r" % shown)
                for page in set(pages) - {MANONLY}:
                    self.assertIn(shown, diagnostics(page), "%s lists no %r" % (page, shown))
                if not PROGRAMS[name]:
                    continue
                lines, status = self.said(PROGRAMS[name], args, setup, Folder(self))
                pattern = re.escape(shown).replace(re.escape("(process N)"), r"\(process \d+\)")
                # Option messages start with a blank, which the lists leave out.
                self.assertTrue([ln for ln in lines if re.fullmatch(pattern, ln.strip())],
                                "%s %s said %r" % (name, " ".join(args), lines))
                self.assertEqual(status, 1, lines)


if __name__ == "__main__":
    unittest.main()
