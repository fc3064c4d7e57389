# Runs the real quibtty for the end-to-end tests: under a fresh
# pseudo-terminal that is its controlling terminal, collecting every byte it
# writes, with polling helpers and a hard deadline per process.
import atexit
import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from locate import find_binary, golden, read  # noqa: F401 (the tests take these from here)

QUIBTTY = find_binary("QUIBTTY", "quibtty", ("build-e2e", "build"))

DEADLINE = 30.0  # seconds; only ever reached when something hangs
POOLSIZE = 24

# The programs' temporary folder ($TMPDIR), where a failed save leaves its
# copy: one of the test run's own, not the system's.
CHILD_TMP = tempfile.mkdtemp(prefix="quibe2e-tmp-")
atexit.register(shutil.rmtree, CHILD_TMP, ignore_errors=True)


def childenv(**extra):
    """The environment of a program under test, with extra variables set.
    Copies of a pool that can't be saved go to a folder of the tests'."""
    return dict(os.environ, **dict({"TMPDIR": CHILD_TMP, "HOME": CHILD_TMP}, **extra))


CLEAR = b"\x1b[2J"
HIDE = b"\x1b[?25l"
SHOW = b"\x1b[?25h"
BOLD = b"\x1b[1m"
NORMAL = b"\x1b[0m"


def at(row, col):
    return b"\x1b[%d;%dH" % (row, col)


class Timeout(AssertionError):
    pass


class PtyRun:
    """One quibtty process with stdin and stdout on a pty; stderr to a file.
    With command, that command line in place of quibtty's."""

    def __init__(self, args, cwd, adjust_mode=None, preexec=None, typeahead=b"", env=None,
                 winsize=None, command=None):
        self.cwd = cwd
        self.master, self.slave = os.openpty()
        if winsize:  # (columns, rows); a fresh pty says 0 by 0, "unknown"
            fcntl.ioctl(self.slave, termios.TIOCSWINSZ, struct.pack("HHHH", winsize[1], winsize[0], 0, 0))
        mode = termios.tcgetattr(self.slave)
        # No "\n" -> "\r\n" translation, so the bytes read are those written.
        mode[1] &= ~termios.ONLCR
        if adjust_mode:
            adjust_mode(mode)
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.before = termios.tcgetattr(self.slave)
        if typeahead:
            self._type_ahead(typeahead)
        self.out = bytearray()
        self.after = None
        self.pending = None
        self._err = tempfile.TemporaryFile()
        self._errtext = None
        self.deadline = time.monotonic() + DEADLINE

        def child_setup():
            # Make the pty the controlling terminal, so ^C becomes SIGINT.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
            if preexec:
                preexec()

        self.proc = subprocess.Popen(
            command or [QUIBTTY] + list(args), cwd=cwd, stdin=self.slave, stdout=self.slave,
            stderr=self._err, start_new_session=True, preexec_fn=child_setup,
            env=env if env is not None else childenv())

    def _type_ahead(self, data):
        # The kernel hands bytes written to the master on to the terminal
        # later; under load a program could look for a key before they are
        # there. Wait until they are in its input queue, which counts only
        # with canonical input off; turning it back on keeps them.
        raw = termios.tcgetattr(self.slave)
        raw[3] &= ~termios.ICANON
        termios.tcsetattr(self.slave, termios.TCSANOW, raw)
        os.write(self.master, data)
        give_up = time.monotonic() + DEADLINE
        while struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0" * 4))[0] < len(data):
            if time.monotonic() > give_up:
                raise Timeout("typed-ahead bytes never reached the terminal")
            time.sleep(0.001)
        termios.tcsetattr(self.slave, termios.TCSANOW, self.before)

    def pump(self, wait=0.02):
        """Reads whatever the program has written, waiting at most `wait`."""
        while True:
            ready, _, _ = select.select([self.master], [], [], wait)
            if not ready:
                return
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return
            if not data:
                return
            self.out += data
            wait = 0

    def _check_deadline(self, what):
        if time.monotonic() > self.deadline:
            self.kill()
            raise Timeout("timed out waiting for " + what)

    def wait_for(self, condition, what):
        """Keeps reading until condition() holds; fails if the program ends first."""
        while not condition():
            if self.proc.poll() is not None:
                self.pump(0.1)
                if condition():
                    return
                raise AssertionError("quibtty ended (status %s) before %s\nstderr: %r"
                                     % (self.proc.returncode, what, self.stderr()))
            self._check_deadline(what)
            self.pump()

    def wait_for_output(self, data):
        self.wait_for(lambda: data in self.out, repr(data))

    def send(self, data):
        os.write(self.master, data)

    def signal(self, sig):
        self.proc.send_signal(sig)

    def resize(self, size):
        """A new (columns, rows): the kernel sends SIGWINCH to the program."""
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", size[1], size[0], 0, 0))

    def mode(self):
        return termios.tcgetattr(self.slave)

    def finish(self):
        """Waits for the end; records the terminal mode and any unread input."""
        while self.proc.poll() is None:
            self._check_deadline("quibtty to end")
            self.pump()
        self.after = termios.tcgetattr(self.slave)
        # What the next reader would get, whole lines or not.
        mode = termios.tcgetattr(self.slave)
        mode[3] &= ~termios.ICANON
        mode[6][termios.VMIN], mode[6][termios.VTIME] = 0, 0
        termios.tcsetattr(self.slave, termios.TCSANOW, mode)
        self.pending = b""
        while True:
            data = os.read(self.slave, 4096)
            if not data:
                break
            self.pending += data
        os.close(self.slave)
        self.slave = -1
        # With the last slave descriptor closed, the master reports EIO once
        # everything written has been read.
        while time.monotonic() < self.deadline:
            ready, _, _ = select.select([self.master], [], [], 1.0)
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:
                break
            if not data:
                break
            self.out += data
        self._close()
        return self.proc.returncode

    def stderr(self):
        if self._errtext is None:
            self._err.seek(0)
            return self._err.read()
        return self._errtext

    def _close(self):
        if self._errtext is None:
            self._errtext = self.stderr()
            self._err.close()
        for fd in (self.master, self.slave):
            if fd >= 0:
                os.close(fd)
        self.master = self.slave = -1

    def kill(self):
        """Safe to call at any time; ends the program if it still runs."""
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self._close()


def wait_until(condition, what, proc=None):
    """Polls condition() for a process that has no pty."""
    deadline = time.monotonic() + DEADLINE
    while not condition():
        if proc is not None and proc.poll() is not None and not condition():
            raise AssertionError("quibtty ended (status %s) before %s" % (proc.returncode, what))
        if time.monotonic() > deadline:
            if proc is not None:
                proc.kill()
                proc.wait()
            raise Timeout("timed out waiting for " + what)
        time.sleep(0.02)


def tempdir(register_cleanup):
    d = tempfile.TemporaryDirectory(prefix="quibe2e-")
    register_cleanup(d.cleanup)
    return d.name


def yearlines(logpath):
    text = read(logpath) or b""
    return [line for line in text.decode().splitlines(True) if line.startswith("year ")]


def has_year(logpath, n):
    return len(yearlines(logpath)) > n


HEADER = "new run, options:"
YEAR_LINE = re.compile(r"year (\d+) +top (\d+) +avg (\d+) +perc (\d+) *\n")


def parse_log(data):
    """The runs of a run log as [(arguments, [(year, top, avg, perc), ...])].

    Fails on a line cut short, a line that is neither a header nor a year
    line in its exact format, or years that do not count up from 0."""
    runs = []
    for n, line in enumerate(data.decode().splitlines(True), 1):
        if not line.endswith("\n"):
            raise AssertionError("log line %d is cut short: %r" % (n, line))
        if line.startswith(HEADER):
            rest = line[len(HEADER):-1]
            if rest and not rest.startswith(" "):
                raise AssertionError("log line %d: %r" % (n, line))
            runs.append((rest[1:].split(" ") if rest else [], []))
            continue
        m = YEAR_LINE.fullmatch(line)
        values = tuple(int(v) for v in m.groups()) if m else None
        if not values or line != "year %-4d top %-4d avg %-4d perc %-3d\n" % values:
            raise AssertionError("log line %d is no year line: %r" % (n, line))
        if not runs:
            raise AssertionError("log line %d: a year before any header" % n)
        if values[0] != len(runs[-1][1]):
            raise AssertionError("log line %d: year %d after %d years of its run"
                                 % (n, values[0], len(runs[-1][1])))
        runs[-1][1].append(values)
    return runs


def savetemps(d):
    """The temporary files of unfinished saves in folder d. The run's lock
    (.quibsave.HHHHHHHH.lock), there from its start, is none of them."""
    return sorted(name for name in os.listdir(d)
                  if name.startswith(".quibsave.") and not name.endswith(".lock"))


def pooltext(pool):
    """The gene pool file for a list of members of 45 genes each."""
    blocks = []
    for genes in pool:
        rows = [" ".join("%02d" % g for g in genes[k:k + 15]) for k in (0, 15, 30)]
        blocks.append("\n".join(rows) + "\n\n")
    return "".join(blocks).encode()


def patternpool(poolsize=POOLSIZE):
    return [[(7 * m + 13 * j + m * j) % 100 for j in range(45)] for m in range(poolsize)]


class E2ECase(unittest.TestCase):
    """Assertions shared by the end-to-end tests."""

    def tempdir(self):
        return tempdir(self.addCleanup)

    def assertClosingLine(self, out, name):
        """Ends on row 24 with the closing line, cursor shown again."""
        message = b"Gene pool written to %s.\n" % name.encode()
        self.assertTrue(out.endswith(message), "output ends with %r" % bytes(out[-120:]))
        tail = bytes(out[out.rfind(at(24, 1)):])
        self.assertIn(SHOW, tail)
        self.assertEqual(tail.replace(SHOW, b""), at(24, 1) + message)

    def assertPoolLayout(self, data, poolsize=POOLSIZE):
        self.assertIsNotNone(data, "no gene pool file")
        lines = data.decode().split("\n")
        self.assertEqual(lines[-1], "", "file ends with a line end")
        lines = lines[:-1]
        self.assertEqual(len(lines), 4 * poolsize)
        value_line = re.compile(r"\d\d( \d\d){14}")
        for i, line in enumerate(lines):
            if i % 4 == 3:
                self.assertEqual(line, "", "line %d" % (i + 1))
            else:
                self.assertTrue(value_line.fullmatch(line), "line %d: %r" % (i + 1, line))

    def assertModeRestored(self, run):
        self.assertEqual(run.after, run.before, "terminal mode after the run")
