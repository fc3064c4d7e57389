# The real quibrun end to end: quibtty's options and years without a
# screen, the stop after -yrs years or on a signal, standard input left
# alone, the progress line on a terminal, and the GIF of every Nth year as
# quibgfx would show it, read back with giflib.
import fcntl
import json
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import time
import unittest

from locate import ROOT, find_binary, golden, read

QUIBRUN = find_binary("QUIBRUN", "quibrun", ("build-e2e", "build"))
QUIBTTY = find_binary("QUIBTTY", "quibtty", ("build-e2e", "build"))
GIFDUMP = find_binary("QUIBGIFDUMP", "quibgifdump", ("build-e2e", "build"))
DEADLINE = 60.0  # seconds; only reached when something hangs
WRITTEN = b"Gene pool written to pool.\n"
W, H = 640, 480
FRAMES_PER_ROUND = 31  # days 0, 10, ..., 300 of the default round
WHITE = 15


def yearlines(path):
    return [l for l in (read(path) or b"").decode().splitlines(True) if l.startswith("year ")]


def wait_until(condition, what, proc):
    end = time.monotonic() + DEADLINE
    while not condition():
        if proc.poll() is not None and not condition():
            raise AssertionError("ended (status %s) before %s" % (proc.returncode, what))
        if time.monotonic() > end:
            proc.kill()
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.02)


def run(args, cwd, stdin=subprocess.DEVNULL, binary=QUIBRUN):
    return subprocess.run([binary] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=DEADLINE)


def start(args, cwd, binary=QUIBRUN, stdin=subprocess.DEVNULL):
    return subprocess.Popen([binary] + args, cwd=cwd, stdin=stdin, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, start_new_session=True)


def pty_run(args, cwd):
    """quibrun with stdout and stderr on one pty (no newline translation)."""
    master, slave = os.openpty()
    mode = termios.tcgetattr(slave)
    mode[1] &= ~termios.ONLCR
    termios.tcsetattr(slave, termios.TCSANOW, mode)
    proc = subprocess.Popen([QUIBRUN] + args, cwd=cwd, stdin=subprocess.DEVNULL, stdout=slave,
                            stderr=slave, start_new_session=True)
    os.close(slave)
    out = bytearray()
    end = time.monotonic() + DEADLINE
    while time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 1.0)
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO: every writer has gone
            break
        if not data:
            break
        out += data
    os.close(master)
    if proc.poll() is None:
        proc.kill()
    return proc.wait(DEADLINE), bytes(out)


def font():
    """The built-in font's glyphs as sets of (x, y), read from its source."""
    rows = re.findall(r'^\s*"([.# ]+)",?\s*$',
                      open(os.path.join(ROOT, "platform", "font8x8.cpp")).read(), re.M)
    glyphs = {}
    for band in range(len(rows) // 8):
        for k in range((len(rows[8 * band]) + 1) // 9):
            ch = chr(32 + 8 * band + k)
            glyphs[ch] = frozenset((x, y) for y in range(8) for x in range(8)
                                   if rows[8 * band + y][9 * k + x] == "#")
    return glyphs


GLYPHS = font()


def number_at(frame, x, y):
    """The digits drawn in white from (x, y) on, up to the first cell that isn't one."""
    text = ""
    while x + 8 <= W:
        cell = frozenset((u, v) for v in range(8) for u in range(8)
                         if frame[(y + v) * W + x + u] == WHITE)
        digit = [c for c in "0123456789" if GLYPHS[c] == cell]
        if not digit:
            break
        text += digit[0]
        x += 8
    return int(text) if text else None


def frames(path):
    """The frames of a GIF as giflib decodes them: [(delay, 640*480 colour numbers)]."""
    out = subprocess.run([GIFDUMP, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=DEADLINE)
    if out.returncode != 0:
        raise AssertionError("no GIF: " + out.stderr.decode())
    head, rest = out.stdout.split(b"\n", 1)
    w, h, n = map(int, head.split())
    assert (w, h) == (W, H), (w, h)
    result, pos = [], 0
    for _ in range(n):
        nl = rest.index(b"\n", pos)
        result.append((int(rest[pos:nl]), rest[nl + 1:nl + 1 + w * h]))
        pos = nl + 1 + w * h
    assert pos == len(rest)
    return result


class Case(unittest.TestCase):
    def tempdir(self):
        d = tempfile.TemporaryDirectory(prefix="quibrun-")
        self.addCleanup(d.cleanup)
        return d.name

    def assertPool(self, data, poolsize=24):
        self.assertIsNotNone(data, "no gene pool file")
        lines = data.decode().split("\n")
        self.assertEqual(len(lines), 4 * poolsize + 1)
        for i, line in enumerate(lines[:-1]):
            self.assertRegex(line, r"^$" if i % 4 == 3 else r"^\d\d( \d\d){14}$")

    def assertNoTemps(self, d):
        self.assertEqual([n for n in os.listdir(d) if n.startswith(".quib")], [])

    def years(self, n, args=(), d=None):
        """quibrun -rnd1 -yrsN: its log's year lines and its pool."""
        d = d or self.tempdir()
        r = run(["-rnd1", "-yrs%d" % n] + list(args) + ["pool"], d)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual((r.stdout, r.stderr), (WRITTEN, b""))
        return yearlines(os.path.join(d, "pool.log")), read(os.path.join(d, "pool"))


class Options(Case):
    def test_help_is_quibtty_with_rows_of_its_own(self):
        tty = run(["-h"], self.tempdir(), binary=QUIBTTY).stdout.decode().splitlines(True)
        expected = []
        for line in tty[1:]:
            expected.append(line.replace("between years (2).", "between years (0)."))
            if line.startswith(" -sy "):
                expected += [" -el  : Size of one field element (8).\n",
                             " -yrs : Years to run, 0 until stopped (0).\n",
                             " -gif : Record every Nth year as NAME.gif, 0 for none (0).\n",
                             " -snap : Keep the pool after every Nth year in NAME.snap, 0 for none"
                             " (0).\n",
                             " -j   : Threads playing a year's rounds, one per core if not given.\n",
                             " -res : Resume the run from NAME.resume when there, and save it"
                             " (0).\n",
                             " -csv : Keep a row per year's figures in NAME.years.csv (0).\n",
                             " -phy : Keep the line of descent in NAME.phylogeny.csv, 2 all"
                             " (0).\n"]
        r = run(["-h"], self.tempdir())
        self.assertEqual(r.returncode, 0)
        lines = r.stdout.decode().splitlines(True)
        self.assertEqual(lines[0], "Usage: %s [options] [filename]\n" % QUIBRUN)
        self.assertEqual(lines[1:], expected)
        # Values before -h show, -yrs beyond 16 bits too; quibtty's prefixes
        # still reach their rows.
        shown = run(["-yrs50000", "-gif3", "-y40", "-g30", "-h"], self.tempdir()).stdout.decode()
        for row in (" -yrs : Years to run, 0 until stopped (50000).",
                    " -gif : Record every Nth year as NAME.gif, 0 for none (3).",
                    " -y   : Y dimension of playfield (must be multiple of -d) (40).",
                    " -g   : Gene pool size (30)."):
            self.assertIn(row + "\n", shown)

    def test_refused_settings(self):
        cases = [
            (["-el21"], b"", b" Value too high in option -el21\n"),
            (["-yrs-1"], b"", b" Value too low in option -yrs-1\n"),
            (["-yrs2147483648"], b"", b" Value too high in option -yrs2147483648\n"),
            (["-gif-2"], b"", b" Value too low in option -gif-2\n"),
            (["-j0"], b"", b" Value too low in option -j0\n"),
            (["-j1025"], b"", b" Value too high in option -j1025\n"),
            (["-gi5"], b"", b" Option g: `i5' is not an integer\n"),
            # Text after the digits is refused, not ignored as quibtty does.
            (["-yrs1e6"], b"", b" Option yrs: `1e6' is not an integer\n"),
            (["-yrs0x10"], b"", b" Option yrs: `0x10' is not an integer\n"),
            (["-ms1e2"], b"", b" Option ms: `1e2' is not an integer\n"),
            (["-x80 "], b"", b" Option x: `80 ' is not an integer\n"),
            # The recorded picture is checked as quibgfx checks its window.
            (["-sx100", "-gif1"], b"",
             b"The terminal must at least be 800x474!!\n(It is now 640x480.)\n"),
            (["-el20", "-sy24", "-gif1"], b"",
             b"The terminal must at least be 620x490!!\n(It is now 640x480.)\n"),
        ]
        for args, out, err in cases:
            with self.subTest(args=args):
                d = self.tempdir()
                r = run(args + ["-yrs2", "pool"], d)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, out, err))
                self.assertIsNone(read(os.path.join(d, "pool")))
                self.assertIsNone(read(os.path.join(d, "pool.gif")))
                self.assertNoTemps(d)

    def test_out_of_memory_says_so(self):
        if "ASAN_OPTIONS" in os.environ:
            self.skipTest("the sanitizer's shadow memory does not fit under an address-space limit")
        def small():
            resource.setrlimit(resource.RLIMIT_AS, (300 << 20, 300 << 20))
        for args in (["-x20000", "-y20000"], ["-x20000", "-y20000", "-gif1"]):
            with self.subTest(args=args):
                d = self.tempdir()
                r = subprocess.run([QUIBRUN, "-yrs1"] + args + ["pool"], cwd=d,
                                   preexec_fn=small, stdin=subprocess.DEVNULL,
                                   capture_output=True, timeout=DEADLINE)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, b"", b"Out of memory!\n"))
                # A recording begun is not left half-made.
                self.assertEqual(sorted(os.listdir(d)), ["pool.log", "pool.runs.jsonl"])
                record = json.loads(read(os.path.join(d, "pool.runs.jsonl")))
                self.assertEqual([record["end"], record["error"], record["exit_status"]],
                                 ["error", "out of memory", 1])

    def test_a_small_picture_fits(self):
        d = self.tempdir()
        lines, pool = self.years(1, ["-el4", "-sx40", "-sy20", "-gif1"], d)
        self.assertEqual(len(lines), 1)
        self.assertEqual(len(frames(os.path.join(d, "pool.gif"))), FRAMES_PER_ROUND + 1)


class SameYears(Case):
    def test_golden_seed1_run(self):
        lines, pool = self.years(10)
        self.assertEqual("".join(lines).encode(), golden("seed1.log"))
        self.assertEqual(pool, golden("seed1-after10.pool"))
        lines, pool = self.years(1)
        self.assertEqual(pool, golden("seed1-after1.pool"))

    def test_same_as_quibtty_stopped_after_the_years(self):
        # quibtty on a terminal, stopped once it logged more than 300 years:
        # its pool is the one after exactly that many years.
        d = self.tempdir()
        master, slave = os.openpty()
        tty = subprocess.Popen([QUIBTTY, "-rnd5", "-pau0", "pool"], cwd=d, stdin=slave,
                               stdout=slave, stderr=subprocess.PIPE, start_new_session=True)
        os.close(slave)
        fcntl.fcntl(master, fcntl.F_SETFL, os.O_NONBLOCK)

        def drained_300():
            try:
                while os.read(master, 1 << 16):
                    pass
            except OSError:
                pass
            return len(yearlines(os.path.join(d, "pool.log"))) > 300

        wait_until(drained_300, "300 years of quibtty", tty)
        tty.send_signal(signal.SIGTERM)
        end = time.monotonic() + DEADLINE
        while tty.poll() is None and time.monotonic() < end:
            drained_300()
            time.sleep(0.01)
        os.close(master)
        self.assertEqual(tty.wait(DEADLINE), 0)
        ttylines = yearlines(os.path.join(d, "pool.log"))
        ttypool = read(os.path.join(d, "pool"))

        runlines, _ = self.run_years(300)
        self.assertEqual(runlines, ttylines[:300])
        runlines, runpool = self.run_years(len(ttylines))
        self.assertEqual(runlines, ttylines)
        self.assertEqual(runpool, ttypool)

    def run_years(self, n):
        d = self.tempdir()
        r = run(["-rnd5", "-yrs%d" % n, "pool"], d)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, WRITTEN, b""))
        return yearlines(os.path.join(d, "pool.log")), read(os.path.join(d, "pool"))

    def test_recording_changes_nothing(self):
        plain = self.years(7)
        self.assertEqual(self.years(7, ["-gif3"]), plain)


class Stopping(Case):
    def test_signals_stop_a_run(self):
        # Without end (-yrs0) a signal is the normal stop; a run of -yrs
        # years cut short ends with the shell's status for the signal. The
        # pool of the last completed year is saved either way.
        cases = [(years, sig, 0 if years == 0 else 128 + sig)
                 for years in (0, 2000000)
                 for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)]
        for years, sig, status in cases:
            with self.subTest(years=years, signal=sig.name):
                d = self.tempdir()
                proc = start(["-rnd1", "-yrs%d" % years, "pool"], d)
                wait_until(lambda: len(yearlines(os.path.join(d, "pool.log"))) >= 3,
                           "three years", proc)
                proc.send_signal(sig)
                out, err = proc.communicate(timeout=DEADLINE)
                self.assertEqual((proc.returncode, out, err), (status, WRITTEN, b""))
                lines = yearlines(os.path.join(d, "pool.log"))
                # Stopped by a signal or after as many years: the same pool.
                self.assertEqual(self.years(len(lines)), (lines, read(os.path.join(d, "pool"))))

    def test_standard_input_is_not_read(self):
        # A key typed on a terminal, and data on a pipe: the run makes all
        # its years, and the input is still there when it has ended.
        master, slave = os.openpty()
        self.addCleanup(os.close, master)
        mode = termios.tcgetattr(slave)
        mode[3] &= ~(termios.ICANON | termios.ECHO)  # a key is there at once
        termios.tcsetattr(slave, termios.TCSANOW, mode)
        os.write(master, b"x")
        d = self.tempdir()
        r = run(["-rnd1", "-yrs3", "pool"], d, stdin=slave)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, WRITTEN, b""))
        self.assertEqual(len(yearlines(os.path.join(d, "pool.log"))), 3)
        waiting = struct.unpack("i", fcntl.ioctl(slave, termios.FIONREAD, struct.pack("i", 0)))[0]
        self.assertEqual(os.read(slave, waiting) if waiting else b"", b"x")
        os.close(slave)

        rd, wr = os.pipe()
        os.write(wr, b"q\n")
        d = self.tempdir()
        r = run(["-rnd1", "-yrs3", "pool"], d, stdin=rd)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, WRITTEN, b""))
        self.assertEqual(len(yearlines(os.path.join(d, "pool.log"))), 3)
        os.close(wr)
        self.assertEqual(os.read(rd, 16), b"q\n")
        os.close(rd)


class Progress(Case):
    def test_line_on_a_terminal_cleared_before_the_closing_line(self):
        # The pause makes the second year start a second after the first:
        # the line is due then, whatever the speed.
        d = self.tempdir()
        status, out = pty_run(["-rnd1", "-yrs2", "-pau1", "pool"], d)
        self.assertEqual(status, 0, out)
        self.assertTrue(out.endswith(b"\r\x1b[K" + WRITTEN), out)
        year0 = re.match(r"year 0 +top (\d+) +avg (\d+) +perc (\d+)",
                         yearlines(os.path.join(d, "pool.log"))[0]).groups()
        drawn = re.findall(rb"\r([^\r\x1b]*)\x1b\[K", out[:-len(WRITTEN)])
        self.assertEqual(drawn[-1], b"", "cleared last")
        line = re.compile(rb"[12] of 2 years  \d+ years/s  last top (\d+) avg (\d+) perc (\d+)"
                          rb"  \d+:\d\d:\d\d left")
        shown = [line.fullmatch(t) for t in drawn[:-1]]
        self.assertTrue(shown and all(shown), drawn)
        self.assertTrue(drawn[0].startswith(b"1 of 2 years"), drawn)
        self.assertEqual(tuple(g.decode() for g in shown[0].groups()), year0)

    def test_nothing_when_not_a_terminal(self):
        d = self.tempdir()
        r = run(["-rnd1", "-yrs2", "-pau1", "pool"], d)
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, WRITTEN, b""))


class Recording(Case):
    def test_every_nth_year_as_frames(self):
        d = self.tempdir()
        self.years(7, ["-gif3"], d)
        got = frames(os.path.join(d, "pool.gif"))
        # Years 0, 3 and 6: a frame at every tenth day of the round, then
        # the score table held for two seconds.
        self.assertEqual(len(got), 3 * (FRAMES_PER_ROUND + 1))
        for k, year in enumerate((0, 3, 6)):
            chunk = got[k * 32:(k + 1) * 32]
            self.assertEqual([delay for delay, _ in chunk], [10] * FRAMES_PER_ROUND + [200])
            for i, (_, frame) in enumerate(chunk):
                self.assertEqual(number_at(frame, 49, 470), year, "frame %d" % i)  # "Year: n"
                self.assertEqual(number_at(frame, 466, 470), min(10 * i, 300))     # "Day: n"
            # The score table's first line, "     0. gene", over the field.
            table, last_round = chunk[-1][1], chunk[-2][1]
            self.assertEqual(number_at(table, 213 + 40, 0), 0)
            self.assertIsNone(number_at(last_round, 213 + 40, 0))

    def test_with_a_pause_every_day_is_a_frame(self):
        # -sle: the picture of each day after its pause, from day 0 on (not
        # the field before it), then the table.
        d = self.tempdir()
        self.years(1, ["-gif1", "-sle1", "-day1", "-x30", "-y10", "-g3"], d)  # one round
        got = frames(os.path.join(d, "pool.gif"))
        days = 1 * 10 * 10 + 1
        self.assertEqual([delay for delay, _ in got], [3] * days + [200])
        for i, (_, frame) in enumerate(got[:-1]):
            self.assertEqual(number_at(frame, 466, 470), 10 * (i // 10), "frame %d" % i)

    def test_gif_that_cannot_be_made_at_start(self):
        # Found before the first year: nothing is written, not even the log.
        def folder(path): os.mkdir(path)
        def readonly(path):
            open(path, "wb").close()
            os.chmod(path, 0o444)
        for make, why in ((folder, b"Is a directory"), (readonly, b"Permission denied")):
            with self.subTest(why=why):
                d = self.tempdir()
                make(os.path.join(d, "pool.gif"))
                r = run(["-rnd1", "-yrs2", "-gif1", "pool"], d)
                self.assertEqual((r.returncode, r.stdout), (1, b""))
                self.assertEqual(r.stderr, b"Error opening GIF file pool.gif: " + why + b".\n")
                self.assertIsNone(read(os.path.join(d, "pool")))
                self.assertIsNone(read(os.path.join(d, "pool.log")))
                self.assertNoTemps(d)

    def test_gif_onto_a_full_file_system_keeps_the_pool(self):
        if os.geteuid() != 0 or not shutil.which("mount"):
            self.skipTest("mounting a tmpfs needs root")
        mnt = os.path.join(self.tempdir(), "mnt")
        os.mkdir(mnt)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", mnt],
                              capture_output=True, timeout=30)
        if done.returncode != 0:
            self.skipTest("cannot mount a tmpfs")
        self.addCleanup(subprocess.run, ["umount", mnt], timeout=30)
        # A recorded year takes over 100 kB: the disk fills in the third.
        r = run(["-rnd1", "-yrs5", "-gif1", "-log0", "pool"], mnt)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr, b"Error writing GIF file pool.gif: No space left on device.\n")
        self.assertEqual(r.stdout, WRITTEN)
        self.assertEqual(read(os.path.join(mnt, "pool")), self.years(5)[1])
        self.assertEqual(sorted(os.listdir(mnt)), ["pool"])


@unittest.skipUnless(os.environ.get("QUIBGFX") and shutil.which("Xvfb") and shutil.which("xwd")
                     and shutil.which("xdotool"), "needs quibgfx, Xvfb, xwd and xdotool")
class AsQuibgfxShowsIt(Case):
    def test_score_table_of_year_0(self):
        import gfx_program as gfx
        x = gfx.Xserver()
        self.addCleanup(x.stop)
        # quibgfx with quibtty's field and pool, in the pause after year 0.
        d = self.tempdir()
        shown = gfx.Run(["-rnd1", "-y30", "-g24", "-pau4", "pool"], d, x.env())
        self.addCleanup(shown.kill)
        wait_until(lambda: _found(x), "the window", shown.proc)
        window = _found(x)
        wait_until(lambda: yearlines(os.path.join(d, "pool.log")), "year 0", shown.proc)
        shot = gfx.score_table_shot(x, window, 24, shown.proc)
        shown.proc.send_signal(signal.SIGTERM)
        self.assertEqual(shown.finish(), 0)
        colours = {rgb: n for n, rgb in enumerate(gfx.PALETTE)}
        picture = bytes(colours[p] for row in gfx.screen_of(shot) for p in row)

        d = self.tempdir()
        self.years(1, ["-gif1"], d)
        delay, table = frames(os.path.join(d, "pool.gif"))[-1]
        self.assertEqual(delay, 200)
        differ = sum(a != b for a, b in zip(table, picture))
        self.assertEqual(differ, 0, "pixels that differ from quibgfx's screen")


def _found(x):
    try:
        ids = x.tool("xdotool", "search", "--onlyvisible", "--name", "^quibgfx$").split()
    except subprocess.CalledProcessError:
        return None
    return ids[0].decode() if ids else None


if __name__ == "__main__":
    unittest.main()
