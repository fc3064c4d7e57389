"""What a run of quibrun leaves in a sweep's run folder, read for the sweeps:
its run log's lines, read as quibplot reads them (plot/runlog.cpp), its
table of years, and how it ended, from its run record where that has the
run's line, else from its exit status and log. Installed beside the
quib-sweep-* scripts.

    python3 quiblog.py verdicts    run folders from standard input, each
                                   ended by a NUL; prints a line for each:
                                   "done", or why not (as verdict says)
    python3 quiblog.py states      the same, but prints each one's state:
                                   done, stopped, failed or pending
"""
import array
import json
import math
import os
import re
import subprocess
import sys

POOL = "pool"  # the sweeps' name for a run's pool; its log, record and table follow from it
# The table of years' columns of a year's spread, after year,top,avg,perc.
SPREAD = ("min", "q1", "median", "q3", "max", "diversity")
HEADER = b"new run, options:"
# A resumed run's header: its years join those of the run it goes on from.
RESUMED = re.compile(rb"resumed run at year (\d{1,15}), options:")
# quibplot's limits: numbers this long are no counts a run reaches, and of
# a longer line only this much is kept, so that no line takes memory.
MAXDIGITS = 15
LINECAP = 65536
# A record's line holds the run's arguments, which may be long.
RECORDCAP = 1 << 20
_NUMBER = rb"(\d{1,%d})" % MAXDIGITS
YEARLINE = re.compile(rb"year[ \t]+%s[ \t]+top[ \t]+%s[ \t]+avg[ \t]+%s[ \t]+perc[ \t]+%s[ \t]*"
                      % ((_NUMBER,) * 4))
# The record's ways for a run to end that a user or the system chose.
STOPS = ("signal", "key")


def isheader(line):
    """Whether a line of the log starts a run."""
    return line.startswith(HEADER)


def resumedat(line):
    """The year a resumed run's header goes on at; None for any other line."""
    m = RESUMED.match(line)
    return int(m.group(1)) if m else None


def isyear(line):
    """Whether a line begins as a year line does ("year" and a blank),
    whatever follows: one cut short still stands for its year."""
    return len(line) > 4 and line[:4] == b"year" and line[4] in b" \t"


def yearline(line):
    """The figures (year, top, avg, perc) of a whole year line, given
    without its newline; None for any other line."""
    if line.endswith(b"\r"):
        line = line[:-1]
    m = YEARLINE.fullmatch(line)
    return tuple(int(v) for v in m.groups()) if m else None


def loglines(f, end, cap=LINECAP):
    """The lines of f from where it stands to byte offset end, each as
    (line without its newline, whether it is whole, offset after it). A line
    longer than cap is given as its start: enough to tell a header or a
    year line, and no year line with figures."""
    at = f.tell()
    while at < end:
        line = f.readline(min(cap + 1, end - at))
        if not line:
            return
        at += len(line)
        body = line[:-1] if line.endswith(b"\n") else line
        whole = len(body) <= cap
        while not whole and not line.endswith(b"\n") and at < end:
            line = f.readline(min(1 << 16, end - at))
            if not line:
                return
            at += len(line)
        yield body[:cap], whole, at


class LastRun:
    """The last run of a log, joined to its resumptions: runs, the headers
    of all runs (each run, resumed or not, writes one); years, the years of
    the last run; resumed, the years it was resumed at, in order (empty
    when it never was); last, the figures of its last year line (None where
    that is no whole year line); means, of the top, avg and perc of the
    last tenth of its years (at least the last), None without figures."""

    def __init__(self):
        self.runs, self.years, self.resumed, self.last, self.means = 0, 0, [], None, None


def readlog(path, tail=True):
    """The LastRun of the log at path, None without one. Every line that
    begins as a year line counts as a year; a header starts the count
    again, as quibrun appends to a log, and a resumed run's header sets it
    to the year it goes on at: lines past that, from a run killed after its
    last save, are years played again. Read twice, to count and then, with
    tail, for the last year and the last tenth's means, so that a log of any
    length takes little memory; both passes end where the log ended at the
    start, as a run may still be writing it."""
    try:
        f = open(path, "rb")
    except OSError:
        return None
    run = LastRun()
    with f:
        end = os.fstat(f.fileno()).st_size
        # Where each part of the last run starts (after its header) and the
        # year its first line stands for.
        parts = []
        for line, _, after in loglines(f, end):
            if isheader(line):
                run.runs += 1
                run.years, run.resumed, parts = 0, [], [(after, 0)]
            elif isyear(line):
                run.years += 1
            else:
                year = resumedat(line)
                if year is not None:
                    run.runs += 1
                    run.years = year
                    run.resumed.append(year)
                    parts.append((after, year))
        if not tail or not parts:
            return run

        # A part's lines hold until the year a later part goes on at.
        ends = [min([year for _, year in parts[i + 1:]], default=math.inf)
                for i in range(len(parts))]
        first = run.years - max(1, math.ceil(run.years / 10))
        f.seek(parts[0][0])
        part, year = 0, parts[0][1]
        sums, n, last = [0, 0, 0], 0, None
        for line, whole, after in loglines(f, end):
            if part + 1 < len(parts) and after == parts[part + 1][0]:
                part += 1
                year = parts[part][1]
            elif isyear(line):
                if first <= year < ends[part]:
                    figures = whole and yearline(line)
                    if figures:
                        n += 1
                        for i in range(3):
                            sums[i] += figures[i + 1]
                    if year == run.years - 1:
                        last = figures or None
                year += 1
        run.last = last
        # n is 0 only where the log was rewritten between the passes.
        run.means = [s / n for s in sums] if last and n else None
        return run


def readbytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def readtable(path, years):
    """The means over the last tenth of years (at least the last) of the
    spread columns (SPREAD) of the table of years at path, for a run whose
    log counts years: a year's last row counts, as a run killed after its
    last save leaves rows that its resumption writes again. None without a
    table, or without a whole row for each of those years."""
    if years <= 0:
        return None
    try:
        f = open(path, "rb")
    except OSError:
        return None
    tenth = max(1, math.ceil(years / 10))
    first = years - tenth
    sums = array.array("d", bytes(8 * len(SPREAD) * tenth))
    seen = bytearray(tenth)
    with f:
        end = os.fstat(f.fileno()).st_size
        # A row a full disk cut off ends the table without its newline.
        cut = end > 0 and os.pread(f.fileno(), 1, end - 1) != b"\n"
        lines = loglines(f, end)
        names = next(lines, (b"",))[0].rstrip(b"\r").split(b",")
        try:
            year, *columns = [names.index(c.encode()) for c in ("year",) + SPREAD]
        except ValueError:
            return None
        for line, whole, after in lines:
            fields = line.rstrip(b"\r").split(b",")
            if cut and after == end:
                break
            if not whole or len(fields) != len(names):
                continue
            try:
                at = int(fields[year]) - first
                values = [float(fields[i]) for i in columns]
            except ValueError:
                continue
            if 0 <= at < tenth:
                sums[at * len(SPREAD):(at + 1) * len(SPREAD)] = array.array("d", values)
                seen[at] = 1
    if not all(seen):
        return None
    return [sum(sums[at * len(SPREAD) + i] for at in range(tenth)) / tenth
            for i in range(len(SPREAD))]


def helptable(program):
    """The switches of quibrun at program in the order its help lists them,
    each with its default (None where the help names none): [("d", 10),
    ...]. None when the program gives no such help, or is no absolute path
    (the sweeps give one; a bare name would be looked for on the PATH)."""
    if not program or not os.path.isabs(program):
        return None
    try:
        done = subprocess.run([program, "-h"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=60)
    except (OSError, subprocess.SubprocessError):
        return None
    table = []
    for line in done.stdout.decode(errors="replace").split("\n"):
        m = re.fullmatch(r" -(\S+) +: (.*)", line)
        if m:
            default = re.search(r"\((-?\d+)\)\.?$", m.group(2))
            table.append((m.group(1), int(default.group(1)) if default else None))
    return table or None


def setting(word, switches):
    """The switch of switches that a setting sets, as quibrun reads it (the
    last in its table that begins it: -day3 is -day, not -d), and its value
    as a number (None where that is no whole number); None for no switch."""
    named = [s for s in switches if word.startswith("-" + s)]
    if not named:
        return None
    value = word[1 + len(named[-1]):]
    return named[-1], int(value) if re.fullmatch(r"-?\d+", value) else None


def arguments(folder):
    """Settings, seed and years of the run in folder and its program, from
    the command the sweep gave it (its args file): quibrun -rndSEED
    -yrsYEARS -res1 -csv1 SETTINGS... pool (older sweeps gave neither -res1
    nor -csv1). The later of an option given twice counts, as quibrun takes
    it."""
    raw = readbytes(os.path.join(folder, "args"))
    if raw is None:
        return [], None, None, None
    words = raw.decode(errors="replace").split("\0")
    if words and words[-1] == "":
        words.pop()
    settings, seed, years = [], None, None
    for word in words[1:-1]:
        if re.fullmatch(r"-rnd\d+", word):
            seed = int(word[4:])
        elif re.fullmatch(r"-yrs\d+", word):
            years = int(word[4:])
        elif word in ("-res1", "-csv1"):
            continue
        else:
            settings.append(word)
    return settings, seed, years, words[0] if words else None


def exitstatus(folder):
    """The exit status the sweep noted once the run ended; None before (or
    while the file is still half written)."""
    raw = readbytes(os.path.join(folder, "status"))
    try:
        return int(raw.strip()) if raw is not None else None
    except ValueError:
        return None


def iscount(v):
    """Whether a value of a record's line is a whole number."""
    return isinstance(v, int) and not isinstance(v, bool)


def isend(line):
    """Whether a record's line says how a run ended: its end, its years and
    its exit status, as app/runrecord.cpp writes them."""
    count = iscount
    return (isinstance(line, dict) and isinstance(line.get("end"), str) and
            count(line.get("years_completed")) and line["years_completed"] >= 0 and
            count(line.get("exit_status")) and
            (line.get("years_requested") is None or count(line["years_requested"])))


def readrecord(path):
    """The lines of the run record at path that tell how runs ended: how
    many, and the last of them (None when there is none). A line a full
    disk cut off, or anything else that is no run's line, says nothing, as
    the programs read their record."""
    try:
        f = open(path, "rb")
    except OSError:
        return 0, None
    count, last = 0, None
    with f:
        for text, whole, _ in loglines(f, os.fstat(f.fileno()).st_size, RECORDCAP):
            try:
                line = whole and json.loads(text)
            except ValueError:
                continue
            if isend(line):
                count, last = count + 1, line
    return count, last


def verdict(folder, log=None):
    """How the run in folder ended: (state, why, status). state is done,
    stopped (cut short by a signal or a key, its pool saved), failed or
    pending (not ended, or never started); why is what the sweep's report
    says of a run that is not done (None when it is); status is quibrun's
    exit status (None while pending). log is the folder's LastRun, if read.

    The run's record line decides, when the record has one for the log's
    last run (not fewer lines than the log has runs: a run still going has
    written its header but not yet its line). Without one, the status the
    sweep noted and the log's years do: a run stopped by a signal ends with
    status 129, 130 or 143 (or, from older programs, 0 with its log cut
    short)."""
    if log is None:
        log = readlog(os.path.join(folder, POOL + ".log"), tail=False)
    count, line = readrecord(os.path.join(folder, POOL + ".runs.jsonl"))
    if line and (log is None or log.runs <= count):
        return recordverdict(line)
    status = exitstatus(folder)
    years = log.years if log else None
    requested = arguments(folder)[2]
    if status is None:
        return "pending", "status none", None
    if status in (129, 130, 143) or (status == 0 and years is not None and requested is not None
                                     and years < requested):
        return "stopped", stopped(years, requested, status), status
    if status != 0:
        return "failed", "status %d" % status, status
    if years is None:
        return "failed", "status 0 but no pool.log", status
    return "done", None, status


def recordverdict(line):
    """The verdict of a record's line: a run that reached its years is done;
    one a signal or key stopped before them is stopped; any other failed."""
    how, years, status = line["end"], line["years_completed"], line["exit_status"]
    requested = line.get("years_requested")
    if how in STOPS and requested is not None and years < requested:
        return "stopped", stopped(years, requested, status), status
    if status == 0 and (how == "years" or how in STOPS):
        return "done", None, status
    return "failed", "status %d" % status, status


def stopped(years, requested, status):
    def known(n):
        return "?" if n is None else str(n)
    return "stopped after %s of %s years, status %d" % (known(years), known(requested), status)


def main(argv):
    if argv not in (["verdicts"], ["states"]):
        print("quiblog.py: usage: quiblog.py verdicts|states <FOLDERS (NUL-separated)",
              file=sys.stderr)
        return 2
    folders = sys.stdin.buffer.read().split(b"\0")
    if folders and folders[-1] == b"":
        folders.pop()
    for folder in folders:
        state, why, _ = verdict(os.fsdecode(folder))
        print(state if argv == ["states"] else why or "done")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
