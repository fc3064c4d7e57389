# A run's save as quibrun's end: the pool, the log's header and year lines,
# and the run record's line, which quibrun reads back for the years the
# pool has run; each save ends a run, and the years after it are the next.
import hashlib
import json
import os

import numpy as np
import pytest

from programs import finished, quibrun, readbytes, yearfigures
import quib


def records(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


def sha256(path):
    return hashlib.sha256(readbytes(path)).hexdigest()


def test_a_save_writes_what_quibruns_end_writes(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    os.mkdir("theirs")
    figures, pool = finished(["-rnd7", "-yrs300"], "theirs")
    (theirs,) = records("theirs/pool.runs.jsonl")

    run = quib.Run(quib.Settings(rnd=7))
    run.years(300)
    assert run.save("pool", log=True, record=True) is None
    assert readbytes("pool") == pool
    with open("pool.log") as f:
        assert f.readline() == "new run, options: -rnd7 pool\n"
    assert yearfigures("pool.log") == figures
    (mine,) = records("pool.runs.jsonl")
    assert mine["program"] == "quib" and mine["arguments"] == ["-rnd7", "pool"]
    assert mine["pool_written_sha256"] == theirs["pool_written_sha256"] == sha256("pool")
    # The same settings but those quibrun's display and -yrs set.
    for k in ("sx", "sy", "yrs"):
        del mine["settings"][k], theirs["settings"][k]
    for k in ("pool", "settings", "seed", "seed_from", "years_completed", "end", "exit_status",
              "pool_read_sha256"):
        assert mine[k] == theirs[k], k

    # The next run: a header and its own years, its own line.
    table = run.years(20)
    run.save("pool", log=True, record=True)
    with open("pool.log") as f:
        headers = [l for l in f if not l.startswith("year ")]
    assert headers == ["new run, options: -rnd7 pool\n"] * 2
    assert [f[0] for f in yearfigures("pool.log")] == list(range(320))
    assert yearfigures("pool.log")[300:] == [tuple(r) for r in
                                             table[["year", "top", "avg", "perc"]].values]
    first, second = records("pool.runs.jsonl")
    assert second["years_completed"] == 20
    assert second["pool_read_sha256"] == first["pool_written_sha256"]
    assert second["pool_written_sha256"] == sha256("pool")
    # quibrun counts the pool's years from the record: 320 before its own 10.
    r = quibrun(["-rnd1", "-yrs10", "-snap10", "pool"], ".")
    assert r.returncode == 0, r.stderr
    assert sorted(os.listdir("pool.snap")) == ["year320", "year330"]


def test_a_pool_given_as_an_array_is_recorded_by_its_file(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    start = np.random.default_rng(3).integers(0, 100, (24, 45), dtype=np.uint8)
    quib.write_pool("start", start)
    run = quib.Run(quib.Settings(rnd=2), pool=start)
    run.years(5)
    run.save("pool", record=True)
    (line,) = records("pool.runs.jsonl")
    assert line["pool_read_sha256"] == sha256("start")
    assert not os.path.exists("pool.log")


def test_a_run_without_a_log_has_none_to_save(tmp_path):
    run = quib.Run(quib.Settings(rnd=2, log=0))
    run.years(2)
    with pytest.raises(ValueError) as e:
        run.save(tmp_path / "pool", log=True)
    assert str(e.value) == "save: this run keeps no log (-log0)"
    assert not os.path.exists(tmp_path / "pool")
