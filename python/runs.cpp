// Runs: quibrun's start and years on a run record of the module's, played
// with the interpreter's lock let go; their figures and scores as a pandas
// table; the save of the pool, and of the log and the run record when
// asked; a pool's scores for one year; and a pool file read as a run
// reads it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/profile.h"
#include "app/runrecord.h"
#include "cli/options.h"
#include "cli/version.h"
#include "core/run.h"
#include "core/stoptest.h"
#include "evolution/crew.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "platform/clock.h"
#include "platform/filecheck.h"
#include "platform/filehash.h"
#include "platform/savefile.h"
#include "platform/signals.h"
#include "python/binding.h"

namespace quib {

// The module has no keyboard or screen: only a SIGINT stops the years.
int stoppressed() { return interrupted(); }

namespace {

// SIGINT held for the years, from the first to the last.
struct interrupthold {
    interrupthold() { holdinterrupt(); }
    ~interrupthold() { releaseinterrupt(); }
    interrupthold(const interrupthold &) = delete;
    interrupthold &operator=(const interrupthold &) = delete;
};

// One call at a time on a run: its record is not shared between threads.
class busyguard {
   public:
    explicit busyguard(std::atomic<bool> &b) : busy(b) {
        if (busy.exchange(true)) raise(PyExc_RuntimeError, "Run: busy in another thread");
    }
    ~busyguard() { busy.store(false); }
    busyguard(const busyguard &) = delete;
    busyguard &operator=(const busyguard &) = delete;

   private:
    std::atomic<bool> &busy;
};

bool ispath(py::handle pool) {
    return py::isinstance<py::str>(pool) || py::isinstance<py::bytes>(pool) ||
           py::hasattr(pool, "__fspath__");
}

// jobs as quibrun's -j takes it.
void checkjobs(int jobs) {
    settings cfg = profile.defaults;
    const std::string option = "-j" + std::to_string(jobs);
    const parseoutcome o = oneoption(cfg, option.c_str(), profile.options, profile.wholenumbers);
    if (o.how != parseoutcome::read) raise(PyExc_ValueError, bare(o.text));
}

// The hash a record gives a pool that came as an array: its file's, as a
// save would write it, in a temporary file; empty where none can be made.
std::string poolhash(const std::vector<genom> &pool) {
    for (const std::string &folder : asidefolders()) {
        std::string name = folder + "/quib-pool-XXXXXX";
        const int fd = mkstemp(&name[0]);
        if (fd < 0) continue;
        close(fd);
        const char *why = nullptr;
        std::string hash;
        if (genesnapshot(name.c_str(), pool.data(), int32_t(pool.size()), &why))
            hash = filesha256(name.c_str(), &why);
        removeregular(name.c_str());
        return hash;
    }
    return {};
}

[[noreturn]] void writefailed(const char *what, const std::string &name, int error) {
    raise(PyExc_OSError,
          std::string("Error writing ") + what + " " + name + ": " + std::strerror(error) + ".");
}

class pyrun {
   public:
    pyrun(const pysettings &s, py::handle pool);
    ~pyrun();
    // From the start again with another pool; the world and the crew stay.
    void start(py::handle pool);
    bool fits(const pysettings &s, int jobs) const {
        return samesettings(s.cfg, given.cfg) && jobs == crewjobs;
    }
    pyrun(const pyrun &) = delete;
    pyrun &operator=(const pyrun &) = delete;

    py::object years(count n, int jobs);
    // n years, each year's figures (year, top, avg, perc) and its members'
    // scores appended where asked; false when Python's handler of a SIGINT
    // raised, its exception set.
    bool play(count n, int jobs, std::vector<count> *figures, std::vector<count> *scores);
    py::object save(py::handle where, bool withlog, bool withrecord);
    poolarray pool();
    py::object scores();
    count year() {
        const busyguard guard(busy);
        return run.world.year;
    }
    uint16_t seed() const { return seedused; }
    const pysettings &settingsof() const { return given; }

   private:
    executor &roundsfor(int jobs);
    void noteyear(std::vector<count> *figures, std::vector<count> *scores);
    void writelog(const std::string &path, const std::string &logname);
    void writerecord(const std::string &path, const std::string &recname);

    pysettings given;
    runstate run;
    runlog log;  // its lines into logtext, for a save to append to a file
    char *logtext = nullptr;
    size_t loglength = 0, logsaved = 0;
    uint16_t seedused = 0;
    bool clockseed = false;
    inturn alone;
    crewhandle crew;
    int crewjobs = 1;
    std::vector<count> lastscores;  // by member; empty before the first year
    // The record's: the pool the years since the last recorded save started
    // from (its hash, or the array still to be hashed), and when.
    std::string readhash;
    std::vector<genom> startpool;
    count recordedyear = 0;
    std::time_t started = 0;
    double startwall = 0;
    std::atomic<bool> busy{false};
};

pyrun::pyrun(const pysettings &s, py::handle pool) : given(s) {
    run.cfg = s.cfg;
    run.look = profile.look;
    if (initvars(run)) throw std::bad_alloc();
    start(pool);
    if (run.cfg.makelog) {
        log.logfile = open_memstream(&logtext, &loglength);
        if (!log.logfile) throw std::bad_alloc();
    }
}

// As quibrun starts: the seed (a clock's one -rnd can give again), the
// random pool and over it what the pool holds.
void pyrun::start(py::handle pool) {
    clockseed = run.cfg.seed == -1;
    seedused = uint16_t(clockseed ? calendarseconds() % 32768 : run.cfg.seed);
    seedrandom(run.random, seedused);
    randompool(run);
    const int32_t g = run.cfg.poolsize;
    readhash.clear();
    startpool.clear();
    if (ispath(pool)) {
        const std::string name = pathof(pool);
        readable(name);
        const char *why = nullptr;
        readhash = filesha256(name.c_str(), &why);
        generead(name.c_str(), run.world.genepool, g);
    } else if (!pool.is_none()) {
        startpool = poolof(pool, g);
        std::copy(startpool.begin(), startpool.end(), run.world.genepool.get());
    }
    run.world.year = 0;
    lastscores.clear();
    started = std::time(nullptr);
    startwall = monotonicseconds();
}

pyrun::~pyrun() {
    crew.reset();
    if (log.logfile) std::fclose(log.logfile);
    std::free(logtext);
}

executor &pyrun::roundsfor(int jobs) {
    if (jobs != crewjobs) {
        crew.reset();
        crewjobs = jobs;
        if (jobs > 1) crew = makecrew(run, jobs);
    }
    return crew ? *crew : alone;
}

// The year's figures as its log line has them, from the ranking it left.
void pyrun::noteyear(std::vector<count> *figures, std::vector<count> *scores) {
    const worldstate &world = run.world;
    const int32_t g = run.cfg.poolsize;
    lastscores.resize(size_t(g));
    count sum = 0;
    for (int32_t i = 0; i < g; i++) {
        sum += world.genescore[i].score;
        lastscores[size_t(world.genescore[i].number)] = world.genescore[i].score;
    }
    if (figures)
        figures->insert(figures->end(),
                        {world.year - 1, world.genescore[0].score, averagescore(sum, g),
                         percenteaten(sum, run.cfg.months, world.fieldsize)});
    if (scores) scores->insert(scores->end(), lastscores.begin(), lastscores.end());
}

bool pyrun::play(count n, int jobs, std::vector<count> *figures, std::vector<count> *scores) {
    executor &rounds = roundsfor(jobs);
    const py::gil_scoped_release free;
    const interrupthold hold;
    for (count done = 0; done < n;) {
        // A year stopped or failed leaves the pool as it found it: with the
        // random state put back, the run is at its last completed year.
        const uint32_t from = run.random.state;
        int stopped;
        try {
            stopped = stoppressed() || oneyear(run, log, false, rounds);
        } catch (...) {
            run.random.state = from;
            throw;
        }
        if (stopped) {
            run.random.state = from;
            const py::gil_scoped_acquire held;
            takeinterrupt();
            // Python's handler runs on the main thread; elsewhere, or if it
            // lets the years go on, the year is played again.
            if (PyErr_CheckSignals() != 0) return false;
            continue;
        }
        noteyear(figures, scores);
        done++;
    }
    return true;
}

py::object pyrun::years(count n, int jobs) {
    const busyguard guard(busy);
    if (n < 0) raise(PyExc_ValueError, "years: a count of years, not " + std::to_string(n));
    checkjobs(jobs);
    const int32_t g = run.cfg.poolsize;
    std::vector<count> figures, scores;
    // Room as the years come: a run to be stopped asks for many.
    const size_t ahead = size_t(std::min(n, count(4096)));
    figures.reserve(ahead * 4);
    scores.reserve(ahead * size_t(g));
    if (!play(n, jobs, &figures, &scores)) throw py::error_already_set();
    const py::ssize_t rows = py::ssize_t(figures.size() / 4);
    py::dict columns;
    const char *const names[] = {"year", "top", "avg", "perc"};
    for (size_t c = 0; c < 4; c++) {
        py::array_t<int64_t> column(rows);
        int64_t *to = column.mutable_data();
        for (py::ssize_t r = 0; r < rows; r++) to[r] = figures[size_t(r) * 4 + c];
        columns[names[c]] = column;
    }
    py::array_t<int64_t> matrix({rows, py::ssize_t(g)});
    std::copy(scores.begin(), scores.end(), matrix.mutable_data());
    columns["scores"] = py::list(matrix);
    return py::module_::import("pandas").attr("DataFrame")(columns);
}

poolarray pyrun::pool() {
    const busyguard guard(busy);
    return arrayof(run.world.genepool, run.cfg.poolsize);
}

py::object pyrun::scores() {
    const busyguard guard(busy);
    if (lastscores.empty()) return py::none();
    return py::array_t<int64_t>(py::ssize_t(lastscores.size()), lastscores.data());
}

// A save ends a run as quibrun's end does, and the years after it are the
// next run's: the log gets a header and the lines since its last save, the
// record a line for the years since its last save.
py::object pyrun::save(py::handle where, bool withlog, bool withrecord) {
    const busyguard guard(busy);
    const std::string path = pathof(where);
    if (withlog && !run.cfg.makelog) raise(PyExc_ValueError, "save: this run keeps no log (-log0)");
    const int32_t g = run.cfg.poolsize;
    const poolsurplus surplus = checkpool(path, g);
    const std::string logname = path + ".log", recname = recordname(path.c_str());
    for (const std::string *name : {withlog ? &logname : nullptr, withrecord ? &recname : nullptr})
        if (name)
            if (const char *why = targetcheck(name->c_str()))
                raise(PyExc_OSError, *name + ": " + why);
    savelocks locks;
    locks.take(path);
    if (withlog) locks.take(logname);
    if (withrecord) locks.take(recname);
    py::object kept = savepool(path, run.world.genepool, g, surplus);
    if (withlog) writelog(path, logname);
    if (withrecord) writerecord(path, recname);
    return kept;
}

// The options and the pool's name as the log's header has them.
struct commandline {
    std::vector<std::string> words;
    std::vector<char *> argv;
    commandline(const std::vector<std::string> &args, const std::string &path) : words(args) {
        words.push_back(path);
        argv.push_back(const_cast<char *>(programname));
        for (std::string &w : words) argv.push_back(&w[0]);
    }
};

void pyrun::writelog(const std::string &path, const std::string &logname) {
    if (!log.logfile) writefailed("logfile", logname, log.error ? log.error : ENOMEM);
    settings cfg = run.cfg;
    cfg.genefile = path.c_str();
    commandline line(given.args, path);
    runlog out;
    if (failure f = openlog(out, cfg, int(line.argv.size()), line.argv.data()))
        raise(PyExc_OSError, bare(f.message));
    std::fflush(log.logfile);
    errno = 0;
    std::fwrite(logtext + logsaved, 1, loglength - logsaved, out.logfile);
    int error = std::fflush(out.logfile) == 0 && !std::ferror(out.logfile) ? 0
                : errno                                                    ? errno
                                                                           : EIO;
    if (std::fclose(out.logfile) != 0 && !error) error = errno ? errno : EIO;
    if (error) writefailed("logfile", logname, error);
    logsaved = loglength;
}

void pyrun::writerecord(const std::string &path, const std::string &recname) {
    if (!startpool.empty()) {
        readhash = poolhash(startpool);
        startpool.clear();
    }
    runrecord rec;
    rec.name = recname;
    rec.arguments = commandline(given.args, path).words;
    rec.seed = seedused;
    rec.clockseed = clockseed;
    rec.started = started;
    rec.startwall = startwall;
    rec.readhash = readhash;
    runstate ended;
    ended.cfg = run.cfg;
    ended.cfg.genefile = path.c_str();
    ended.world.year = run.world.year - recordedyear;
    runoutcome end;
    end.how = runend::years;
    end.written = path.c_str();
    const std::string line = recordline(rec, ended, profile.options, end);
    bool unfinished = false;
    const char *why = nullptr;
    FILE *f = appendregular(recname.c_str(), &unfinished, &why);
    if (!f) raise(PyExc_OSError, "Error opening run record " + recname + ": " + why + ".");
    const std::string text = (unfinished ? "\n" : "") + line + "\n";
    errno = 0;
    int error = std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fflush(f) == 0
                    ? 0
                : errno ? errno
                        : EIO;
    if (std::fclose(f) != 0 && !error) error = errno ? errno : EIO;
    if (error) writefailed("run record", recname, error);
    readhash = filesha256(path.c_str(), &why);
    recordedyear = run.world.year;
    started = std::time(nullptr);
    startwall = monotonicseconds();
}

// The last evaluate's run, with its crew: the threads are made once for
// many pools scored alike.
std::mutex gardenlock;
std::unique_ptr<pyrun> garden;

pysettings settingsor(const py::object &s) {
    return s.is_none() ? parsesettings({}) : s.cast<pysettings>();
}

}  // namespace

void bindruns(py::module_ &m) {
    py::class_<pyrun>(m, "Run", R"(A run as quibrun plays it.

Run(settings, pool=None) starts as quibrun -rnd... starts: the seed,
the random pool, and over it the pool given: a file's name (read as
quibrun reads it: a short file is completed from the random pool), an
array of settings.g members by 45 genes, or None. run.years(n) plays
n years and returns them as a pandas DataFrame; run.pool, run.year and
run.scores are where it stands; run.save(path) writes the pool.)")
        .def(py::init([](const py::object &s, const py::object &pool) {
                 return new pyrun(settingsor(s), pool);
             }),
             py::arg("settings") = py::none(), py::arg("pool") = py::none())
        .def("years", &pyrun::years, py::arg("n"), py::arg("jobs") = 1,
             R"(Plays n years; a DataFrame of one row a year.

Columns year, top, avg and perc as the run log's year lines have them,
and scores: the year's food of each member, by member, as an array.
jobs plays a year's rounds on that many threads, as quibrun's -j, with
the same results. The interpreter's lock is let go meanwhile; a Ctrl-C
raises KeyboardInterrupt at the next stop test, the run left at its last
completed year.)")
        .def("save", &pyrun::save, py::arg("path"), py::arg("log") = false,
             py::arg("record") = false,
             R"(Saves the pool as quibrun saves it at its end (see write_pool).

log=True appends to PATH.log a header and the year lines since the last
save with a log; record=True appends to PATH.runs.jsonl the line of the
years since the last save with a record. Each save ends a run as
quibrun's end does. Returns what the old pool file was kept as, or None.)")
        .def_property_readonly("pool", &pyrun::pool, "The pool: members by 45 genes.")
        .def_property_readonly("year", &pyrun::year, "The years completed.")
        .def_property_readonly("scores", &pyrun::scores,
                               "The last year's food of each member (before that year's "
                               "breeding), or None before the first year.")
        .def_property_readonly("seed", &pyrun::seed, "The seed, given or the clock's.")
        .def_property_readonly("settings", &pyrun::settingsof, "The run's settings.")
        .def("__repr__", [](pyrun &r) {
            std::string words;
            for (const std::string &a : r.settingsof().args) words += " " + a;
            return "<quib.Run" + words + ", year " + std::to_string(r.year()) + ">";
        });

    m.def(
        "evaluate",
        [](const py::object &pool, const py::object &s, int jobs) {
            pysettings quiet = settingsor(s);
            quiet.cfg.makelog = 0;
            checkjobs(jobs);
            std::unique_ptr<pyrun> r;
            {
                const std::lock_guard<std::mutex> hold(gardenlock);
                if (garden && garden->fits(quiet, jobs)) r = std::move(garden);
            }
            if (r)
                r->start(pool);
            else
                r.reset(new pyrun(quiet, pool));
            if (!r->play(1, jobs, nullptr, nullptr)) throw py::error_already_set();
            py::object scores = r->scores();
            const std::lock_guard<std::mutex> hold(gardenlock);
            garden = std::move(r);
            return scores;
        },
        py::arg("pool"), py::arg("settings") = py::none(), py::arg("jobs") = 1,
        R"(Each member's food for one year of settings: the scores that year's ranking uses.

The pool (an array or a file, as Run takes it) is played for one year
from the settings' seed and not bred: evaluate(pool, s) equals
Run(s, pool).years(1).scores[0]. The world and threads of the last call
are kept for the next with the same settings and jobs.)");

    m.def(
        "read_pool",
        [](const py::object &path, const py::object &s) {
            pysettings quiet = settingsor(s);
            quiet.cfg.makelog = 0;
            const std::string name = pathof(path);
            pyrun r(quiet, py::bytes(name));
            return r.pool();
        },
        py::arg("path"), py::arg("settings") = py::none(),
        R"(A pool file as a run of settings (quibrun's defaults if None) reads it.

Returns settings.g members by 45 genes, uint8: the file's values over
the random pool of the settings' seed, so a short file is completed as
quibrun completes it, a value past 99 read as 50. OSError for a file
that can't be read.)");
}

}  // namespace quib
