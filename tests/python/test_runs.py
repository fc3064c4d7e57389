# Runs against quibrun: a seeded run's years and pool for settings that
# change the field, the pool, the months and the brain; a year's rounds on
# threads against one after another; two runs interleaved against each
# alone; and a pool's one-year scores against the year that ranks by them.
import numpy as np
import pandas as pd
import pytest

from programs import finished, readbytes, tablefigures, yearfigures
import quib

SETTINGS = [
    {},
    {"ms": 20, "x": 160, "y": 60},
    {"g": 60, "mon": 2, "MTV": 0, "d": 5, "x": 40, "y": 20},
]


def args(options):
    return ["-%s%d" % kv for kv in options.items()]


def startpool(members, seed):
    return np.random.default_rng(seed).integers(0, 100, (members, 45), dtype=np.uint8)


@pytest.mark.parametrize("options", SETTINGS, ids=lambda o: " ".join(args(o)) or "defaults")
def test_a_seeded_run_is_quibruns(tmp_path, options):
    s = quib.Settings(rnd=7, **options)
    start = startpool(s.g, 1)
    quib.write_pool(tmp_path / "pool", start)
    figures, pool = finished(["-rnd7", "-yrs300"] + args(options), tmp_path)

    for given in (start, str(tmp_path / "start")):
        quib.write_pool(tmp_path / "start", start)
        run = quib.Run(s, pool=given)
        table = run.years(300)
        assert run.year == 300
        assert tablefigures(table) == figures
        quib.write_pool(tmp_path / "mine", run.pool)
        assert readbytes(tmp_path / "mine") == pool
        # The last year's scores are those its ranking used: top and average.
        assert table.scores.iloc[-1].max() == figures[-1][1]
        assert (run.scores == table.scores.iloc[-1]).all()


def test_a_short_pool_file_is_completed_as_quibrun_completes_it(tmp_path):
    # Five members and a part of a sixth, one value past 99.
    text = "\n".join(" ".join("%02d" % ((m * 7 + j) % 100) for j in range(45)) for m in range(5))
    with open(tmp_path / "pool", "w") as f:
        f.write(text + "\n12 140 33\n")
    with open(tmp_path / "pool") as f:
        short = f.read()
    figures, pool = finished(["-rnd4", "-yrs5"], tmp_path)
    s = quib.Settings(rnd=4)
    with open(tmp_path / "short", "w") as f:
        f.write(short)
    read = quib.read_pool(tmp_path / "short", s)
    assert read.shape == (24, 45) and read.dtype == np.uint8
    assert list(read[5, :3]) == [12, 50, 33]
    for given in (str(tmp_path / "short"), read):
        run = quib.Run(s, pool=given)
        assert tablefigures(run.years(5)) == figures
        quib.write_pool(tmp_path / "mine", run.pool)
        assert readbytes(tmp_path / "mine") == pool


def test_jobs_give_the_same_years(tmp_path):
    # Ten rounds a month, three months: a crew has rounds to share.
    s = quib.Settings(rnd=11, g=240, mon=3)
    alone, crew = quib.Run(s), quib.Run(s)
    one = alone.years(40)
    four = crew.years(25, jobs=4)
    four = pd.concat([four, crew.years(15, jobs=3)], ignore_index=True)
    assert one.drop(columns="scores").equals(four.drop(columns="scores"))
    assert np.array_equal(np.stack(one.scores), np.stack(four.scores))
    assert np.array_equal(alone.pool, crew.pool)


def test_two_runs_interleaved_are_each_as_alone():
    a, b = quib.Settings(rnd=2, g=48), quib.Settings(rnd=3, ms=30, x=60)
    solo = [quib.Run(a), quib.Run(b)]
    tables = [solo[0].years(60), solo[1].years(60, jobs=2)]
    both = [quib.Run(a), quib.Run(b)]
    rows = [[], []]
    for year in range(60):
        rows[0].append(both[0].years(1, jobs=2))
        rows[1].append(both[1].years(1))
    for k in range(2):
        assert tablefigures(tables[k]) == [f for r in rows[k] for f in tablefigures(r)]
        assert np.array_equal(np.stack(tables[k].scores),
                              np.stack([s for r in rows[k] for s in r.scores]))
        assert np.array_equal(solo[k].pool, both[k].pool)


def test_evaluate_gives_the_scores_a_year_ranks_by(tmp_path):
    s = quib.Settings(rnd=5, g=30, mon=2)
    pool = startpool(30, 9)
    kept = pool.copy()
    scores = quib.evaluate(pool, s)
    assert np.array_equal(pool, kept)
    assert scores.shape == (30,)
    run = quib.Run(s, pool=pool)
    table = run.years(1)
    assert np.array_equal(scores, table.scores[0])
    assert np.array_equal(scores, quib.evaluate(pool, s, jobs=4))
    # The next pool scored alike goes on the same threads, from the start.
    other = startpool(30, 10)
    assert np.array_equal(quib.evaluate(other, s, jobs=4), quib.Run(s, other).years(1).scores[0])
    assert np.array_equal(scores, quib.evaluate(pool, s, jobs=4))
    # quibrun's year on the same pool: its top and average are these scores'.
    quib.write_pool(tmp_path / "pool", pool)
    figures, _ = finished(["-rnd5", "-g30", "-mon2", "-yrs1"], tmp_path)
    assert figures == tablefigures(table)
    assert figures[0][1] == scores.max()
    assert figures[0][2] == (scores.sum() + 15) // 30


def test_a_pool_that_does_not_fit_the_settings_is_refused():
    s = quib.Settings(rnd=1)
    for pool, error, words in [
        (np.zeros((23, 45), np.uint8), ValueError,
         "pool: 23 members, and the settings' -g is 24"),
        (np.zeros((24, 44), np.uint8), ValueError,
         "pool: an array of members by 45 genes, not of shape (24, 44)"),
        (np.full((24, 45), 100), ValueError,
         "pool: genes are 0 to 99, and member 0's gene 0 is 100"),
        (np.full((24, 45), -1), ValueError, "pool: genes are 0 to 99, and member 0's gene 0 is -1"),
        (np.zeros((24, 45)), TypeError, "pool: genes are integers, not float64"),
    ]:
        with pytest.raises(error) as e:
            quib.Run(s, pool=pool)
        assert str(e.value) == words
    with pytest.raises(FileNotFoundError):
        quib.Run(s, pool="no such pool")
