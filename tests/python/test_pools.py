# Pools as arrays: read and written byte for byte as the programs read and
# write them, and refused where quibrun's start refuses the pool file, in
# its words; the lock a running quibrun holds; the old file kept when it
# held more.
import os
import signal
import subprocess
import time

import numpy as np
import pytest

from programs import QUIBRUN, quibrun, readbytes
import quib


def pooltext(members, seed):
    genes = np.random.default_rng(seed).integers(0, 100, (members, 45))
    return "".join("".join("%02d%s" % (g, "\n" if j % 15 == 14 else " ")
                           for j, g in enumerate(m)) + "\n" for m in genes).encode()


@pytest.mark.parametrize("members", [3, 24, 2400])
def test_pools_round_trip_byte_for_byte(tmp_path, members):
    text = pooltext(members, members)
    (tmp_path / "pool").write_bytes(text)
    pool = quib.read_pool(tmp_path / "pool", quib.Settings(g=members))
    assert pool.shape == (members, 45) and pool.dtype == np.uint8
    assert quib.write_pool(tmp_path / "again", pool) is None
    assert readbytes(tmp_path / "again") == text
    assert np.array_equal(quib.read_pool(tmp_path / "again", quib.Settings(g=members)), pool)
    # As quibrun writes it: a year-less run of quibrun would leave it as it is.
    assert quib.write_pool(str(tmp_path / "pool"), pool) is None
    assert readbytes(tmp_path / "pool") == text


def test_a_pool_of_more_members_is_kept_before_it_is_replaced(tmp_path):
    (tmp_path / "pool").write_bytes(pooltext(30, 1))
    pool = quib.read_pool(tmp_path / "pool")
    assert pool.shape == (24, 45)
    kept = quib.write_pool(tmp_path / "pool", pool)
    assert kept == str(tmp_path / "pool.bak")
    assert readbytes(kept) == pooltext(30, 1)
    assert readbytes(tmp_path / "pool") == pooltext(30, 1)[:24 * 136]


NOTES = b"Shopping:\n  eggs 12\n  milk 2\n"


@pytest.mark.parametrize("name,prepare", [
    ("notes.txt", lambda p: p.write_bytes(NOTES)),
    ("d", lambda p: p.mkdir()),
    ("sub/pool", None),
    ("fifo", lambda p: os.mkfifo(p)),
])
def test_a_pool_file_quibrun_refuses_is_refused_in_its_words(tmp_path, monkeypatch, name,
                                                             prepare):
    path = tmp_path / name
    if prepare:
        prepare(path)
    r = quibrun(["-yrs1", name], tmp_path)
    assert r.returncode == 1
    monkeypatch.chdir(tmp_path)
    pool = np.zeros((24, 45), np.uint8)
    with pytest.raises(OSError) as e:
        quib.write_pool(name, pool)
    assert str(e.value) == r.stderr.strip()
    with pytest.raises(OSError) as e:
        quib.Run(quib.Settings(rnd=1)).save(name)
    assert str(e.value) == r.stderr.strip()
    if name == "notes.txt":
        assert readbytes(path) == NOTES


def test_a_pool_a_running_quibrun_holds_is_refused(tmp_path, monkeypatch):
    run = subprocess.Popen([QUIBRUN, "-rnd1", "pool"], cwd=tmp_path, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        deadline = time.monotonic() + 60
        while not (tmp_path / "pool.log").exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        second = quibrun(["-rnd1", "-yrs1", "pool"], tmp_path)
        assert second.returncode == 1
        monkeypatch.chdir(tmp_path)
        with pytest.raises(OSError) as e:
            quib.write_pool("pool", np.zeros((24, 45), np.uint8))
        assert str(e.value) == second.stderr.strip()
    finally:
        run.send_signal(signal.SIGTERM)
        run.communicate(timeout=60)
    # Let go, the lock is the module's to take.
    assert quib.write_pool(tmp_path / "pool", np.zeros((24, 45), np.uint8)) is None


def test_a_missing_pool_file_is_not_read_as_a_random_pool(tmp_path):
    with pytest.raises(FileNotFoundError):
        quib.read_pool(tmp_path / "none")
