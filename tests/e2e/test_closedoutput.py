# Output that nobody reads any more ends the run as a hang-up does: a pipe
# whose reader has gone (as in `quibtty | head -c 300`), or a terminal that
# is gone without a SIGHUP. The year in progress is not counted, the pool
# is saved and the status is 0.
import os
import subprocess

from ptyrun import DEADLINE, QUIBTTY, E2ECase, childenv, parse_log, read


def pipe_reader_gone():
    """Standard output a pipe; the reader takes 300 bytes and goes."""
    r, w = os.pipe()

    def read_then_close():
        got = b""
        while len(got) < 300:
            chunk = os.read(r, 300 - len(got))
            if not chunk:
                break
            got += chunk
        os.close(r)
        return got
    return w, read_then_close


def terminal_gone():
    """Standard output a terminal that is not the program's controlling
    one, so that closing it sends no SIGHUP: writes then fail with EIO."""
    master, slave = os.openpty()

    def read_then_close():
        got = b""
        while len(got) < 300:
            chunk = os.read(master, 4096)
            if not chunk:
                break
            got += chunk
        os.close(master)
        return got
    return slave, read_then_close


class ClosedOutput(E2ECase):
    def test_run_ends_with_the_pool_saved(self):
        for name, make in (("pipe reader gone", pipe_reader_gone), ("terminal gone", terminal_gone)):
            with self.subTest(output=name):
                d = self.tempdir()
                out, read_then_close = make()
                proc = subprocess.Popen([QUIBTTY, "-rnd1", "-pau0", "pond"], cwd=d,
                                        stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.PIPE, start_new_session=True,
                                        env=childenv())
                os.close(out)
                self.addCleanup(lambda p=proc: p.poll() is None and (p.kill(), p.wait()))
                self.assertGreater(len(read_then_close()), 0)
                try:
                    _, err = proc.communicate(timeout=DEADLINE)
                except subprocess.TimeoutExpired:
                    self.fail("quibtty went on with nobody reading")
                self.assertEqual(proc.returncode, 0, err)
                self.assertEqual(err, b"")
                self.assertPoolLayout(read(os.path.join(d, "pond")))
                (header, years), = parse_log(read(os.path.join(d, "pond.log")))
                self.assertEqual(header, ["-rnd1", "-pau0", "pond"])
                self.assertEqual(sorted(os.listdir(d)), ["pond", "pond.log", "pond.runs.jsonl"])
