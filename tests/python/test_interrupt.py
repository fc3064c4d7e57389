# The years let the interpreter's lock go and stop for a real SIGINT at
# the next stop test: KeyboardInterrupt, the run at its last completed year
# and able to go on; a handler of the program's own that does not raise
# lets the years go on. And nothing the module does writes to the
# terminal.
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

from programs import finished, readbytes
import quib

# Years of a millisecond or two, so that a signal lands inside one; the
# second's have rounds for a crew to share.
SLOW = ["-rnd3", "-x400", "-y300", "-g60"]
CREWED = ["-rnd3", "-x200", "-y100", "-g600", "-mon2"]


def child(script, cwd):
    """A Python of its own running script, with this module."""
    env = dict(os.environ, PYTHONPATH=os.path.dirname(quib.__file__))
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(script)], cwd=cwd, env=env,
                            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)


@pytest.mark.parametrize("options,jobs", [(SLOW, 1), (CREWED, 4)])
def test_a_sigint_stops_the_years_at_a_completed_year(tmp_path, options, jobs):
    p = child("""
        import quib
        run = quib.Run(quib.Settings.from_args(%r))
        print("playing", flush=True)
        try:
            run.years(100000, jobs=%d)
        except KeyboardInterrupt:
            print(run.year, flush=True)
        quib.write_pool("stopped", run.pool)
        run.years(3)
        quib.write_pool("after", run.pool)
    """ % (options, jobs), tmp_path)
    assert p.stdout.readline() == "playing\n"
    time.sleep(1.0)
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=120)
    assert (p.returncode, err) == (0, "")
    year = int(out)
    assert year > 0
    for name, years in (("stopped", year), ("after", year + 3)):
        (tmp_path / name.upper()).mkdir()
        _, pool = finished(options + ["-yrs%d" % years], tmp_path / name.upper())
        assert readbytes(tmp_path / name) == pool, name


def test_a_handler_that_does_not_raise_lets_the_years_go_on():
    heard = []
    old = signal.signal(signal.SIGINT, lambda sig, frame: heard.append(sig))
    try:
        run = quib.Run(quib.Settings.from_args(SLOW))
        timer = threading.Timer(0.3, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        table = run.years(200, jobs=2)
        timer.join()
    finally:
        signal.signal(signal.SIGINT, old)
    assert heard == [signal.SIGINT]
    assert len(table) == 200 and run.year == 200
    again = quib.Run(quib.Settings.from_args(SLOW))
    again.years(200)
    assert np.array_equal(again.pool, run.pool)


def test_the_years_let_the_interpreter_go_on():
    run = quib.Run(quib.Settings.from_args(SLOW))
    started, ticks, done = threading.Event(), [], []

    def play():
        started.set()
        run.years(100)
        done.append(len(ticks))

    def tick():
        started.wait()
        while not done:
            ticks.append(1)
            time.sleep(0.001)

    threads = [threading.Thread(target=play), threading.Thread(target=tick)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert done[0] > 10


def test_nothing_reaches_the_terminal(tmp_path):
    (tmp_path / "notes").write_text("not a pool\n")
    (tmp_path / "big").write_text("00 " * 45 * 30)
    p = child("""
        import numpy as np, quib
        s = quib.Settings(rnd=1, pau=0)
        run = quib.Run(s, pool="big")
        run.years(20, jobs=4)
        run.save("pool", log=True, record=True)
        run.save("big")
        quib.evaluate(run.pool, s, jobs=2)
        quib.write_pool("copy", quib.read_pool("pool"))
        for call in (lambda: run.save("notes"), lambda: quib.write_pool("/", run.pool),
                     lambda: quib.Settings(ms=0), lambda: run.save("none/pool")):
            try:
                call()
            except (OSError, ValueError):
                pass
    """, tmp_path)
    out, err = p.communicate(timeout=120)
    assert (p.returncode, out, err) == (0, "", "")
    assert (tmp_path / "big.bak").exists()
