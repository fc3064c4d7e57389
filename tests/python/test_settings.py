# Settings as quibrun takes them: its defaults, its option names and
# words, and for a value it refuses its message, as quibrun prints it.
import pytest

from programs import quibrun
import quib

# Keyword options, the same as command-line words, and quibrun's words for them.
REFUSED = [
    ({"ms": 0}, ["-ms0"]),
    ({"ms": 101}, ["-ms101"]),
    ({"g": 2}, ["-g2"]),
    ({"ms": "abc"}, ["-msabc"]),
    ({"ms": 2.5}, ["-ms2.5"]),
    ({"j": 0}, ["-j0"]),
    ({"h0": 1001}, ["-h01001"]),
    ({"x": 85}, ["-x85"]),
    ({"d": 7, "x": 70, "y": 30}, ["-d7", "-x70", "-y30"]),
    ({"yrs": 2147483648}, ["-yrs2147483648"]),
    (None, ["-ms"]),
    (None, ["-zz3"]),
]


@pytest.mark.parametrize("options,words", REFUSED, ids=lambda c: str(c))
def test_a_refused_value_raises_quibruns_message(tmp_path, options, words):
    r = quibrun(words + ["pool"], tmp_path)
    assert r.returncode == 1 and r.stdout == ""
    message = r.stderr.strip()
    with pytest.raises(ValueError) as e:
        quib.Settings.from_args(words)
    assert str(e.value) == message
    if options is not None:
        with pytest.raises(ValueError) as e:
            quib.Settings(**options)
        assert str(e.value) == message


def test_settings_are_quibruns_defaults_and_options():
    s = quib.Settings(rnd=7, ms=20, x=160, y=60)
    assert s == quib.Settings.from_args(["-rnd7", "-ms20", "-x160", "-y60"])
    assert s.args == ["-rnd7", "-ms20", "-x160", "-y60"]
    assert repr(s) == "quib.Settings.from_args(['-rnd7', '-ms20', '-x160', '-y60'])"
    assert eval(repr(s)) == s
    assert (s.rnd, s.ms, s.x, s.y, s.g, s.pau, s.log) == (7, 20, 160, 60, 24, 0, 1)
    # quibrun's defaults, as its help shows them.
    assert quib.Settings().pau == 0 and quib.Settings().rnd == -1
    assert quib.Settings.help().startswith("Usage: quibrun [options] [filename]\n")
    assert " -pau : Seconds to pause between years (0).\n" in quib.Settings.help()
    assert s.replace(ms=8).ms == 8 and s.replace(ms=8).x == 160
    assert quib.Settings(MTV=False).MTV == 0
    assert quib.Settings(rnd=None) == quib.Settings()
    with pytest.raises(AttributeError):
        s.nosuch


@pytest.mark.parametrize("call,error,words", [
    (lambda: quib.Settings(mss=3), TypeError,
     "Settings: no option -mss (quib.Settings.help() lists them)"),
    (lambda: quib.Settings.from_args(["-h"]), ValueError,
     "-h: not a setting; quib.Settings.help() gives the help"),
    (lambda: quib.Settings.from_args(["pool"]), ValueError,
     "pool: not a setting; a pool file is named in Run(pool=...) or run.save(path)"),
    (lambda: quib.Run(quib.Settings()).years(1, jobs=0), ValueError, "Value too low in option -j0"),
    (lambda: quib.Run(quib.Settings()).years(1, jobs=1025), ValueError,
     "Value too high in option -j1025"),
    (lambda: quib.Run(quib.Settings()).years(-1), ValueError, "years: a count of years, not -1"),
])
def test_what_is_no_setting_is_refused(call, error, words):
    with pytest.raises(error) as e:
        call()
    assert str(e.value) == words
