// The program driver: one pass from the command line to the saved gene
// pool. Only the years repeat.
#include "app/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/descent.h"
#include "app/profile.h"
#include "app/yeartable.h"
#include "cli/options.h"
#include "core/display.h"
#include "core/stoptest.h"
#include "evolution/year.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/displaylost.h"
#include "platform/filecheck.h"
#include "platform/keyboard.h"
#include "platform/quit.h"
#include "platform/runlock.h"
#include "platform/savefile.h"
#include "platform/signals.h"

namespace quib {

// Output nobody reads any more ends the run as a hang-up would.
int stoppressed() { return stopsignalled() || keyhit() || consolegone(); }

static void keeppool(programrun &p) {
    if (p.keptpool)
        std::memcpy(p.keptpool.get(), p.run.world.genepool.get(),
                    sizeof(genom) * p.run.cfg.poolsize);
}

// The one run of the process, for the hooks that nothing can hand it to:
// the lost display's, the exit's last words and the page's calls. The
// programs keep no other writable data of their own at file scope.
static programrun *running;

programrun *runningprogram() { return running; }

// A run that ends on a way out of its own (a screen too small, no
// memory) still leaves its line in the record.
static void recordexit(int status) {
    programrun &p = *running;
    runoutcome end;
    end.how = runend::error;
    end.error = p.failed ? p.failed : "ended early";
    end.status = status;
    closerecord(p.record, p.run, p.options, end);
}

// Every shortage of memory ends here, however it was found: a call that
// said so, or an allocation that threw.
[[noreturn]] static void outofmemory(programrun &p) {
    p.failed = "out of memory";
    if (p.profileoutofmemory) p.profileoutofmemory(p.run);
    quit(1);
}

// What a call of the simulation or the display could not do, said as it
// says it, and the end.
[[noreturn]] static void failed(programrun &p, const failure &f) {
    if (f.how == failure::nomemory) outofmemory(p);
    std::fputs(f.message.c_str(), f.onstdout ? stdout : stderr);
    if (f.keytoend) {
        std::fflush(stdout);
        getch();
    }
    quit(1);
}

// The display is gone for good: nothing can be drawn or closed any more,
// but the pool and the log are saved as on any stop.
[[noreturn]] static void displaylost() {
    programrun &p = *running;
    const settings &cfg = p.run.cfg;
    std::fputs("Lost the connection to the display.\n", stderr);
    if (cfg.makelog) closelog(p.log);
    runoutcome end;
    end.how = runend::display;
    end.status = 1;
    if (p.keptpool && genewrite(cfg.genefile, p.keptpool, cfg.poolsize, p.surplus)) {
        std::printf("Gene pool written to %s.\n", cfg.genefile);
        end.written = cfg.genefile;
    }
    closerecord(p.record, p.run, p.options, end);
    quit(1);
}

[[noreturn]] static void refuse(const char *name, const char *why) {
    std::fprintf(stderr, "%s: %s\n", name, why);
    quit(1);
}

static void checktarget(const char *name) {
    if (const char *why = targetcheck(name)) refuse(name, why);
}

static std::string snapfolder(const char *genefile) { return std::string(genefile) + ".snap"; }

// "year" and a count of years as quibplot lists them: year0, year120, not
// year01.
static bool snapshotyear(const char *n, count &year) {
    const std::size_t len = std::strlen(n);
    if (len < 5 || len > 4 + 15 || std::strncmp(n, "year", 4) != 0) return false;
    if (n[4] == '0' && len > 5) return false;
    year = 0;
    for (std::size_t i = 4; i < len; i++) {
        if (n[i] < '0' || n[i] > '9') return false;
        year = year * 10 + (n[i] - '0');
    }
    return true;
}

static std::string snapshotname(const std::string &folder, count year) {
    return folder + "/year" + std::to_string((long long)year);
}

// The snapshots' folder, made when it is missing, and the years this run's
// snapshots count on from, so that no run's names are another's: the
// pool's past as the record tells it, or where it can't (no record, a pool
// changed by hand) the folder's last snapshot. A snapshot past the whole
// of the pool's past is another run's, which this one would replace or
// be drawn mixed with: refused.
static void claimsnapshots(programrun &p) {
    const char *genefile = p.run.cfg.genefile;
    const std::string folder = snapfolder(genefile);
    checktarget(folder.c_str());
    const char *why = makefolder(folder.c_str());
    if (why) refuse(folder.c_str(), why);
    if (!foldercheck(folder, &why)) refuse(folder.c_str(), why);
    const poolpast past = poolpastof(genefile);
    std::vector<std::string> names;
    if (!foldernames(folder.c_str(), &names, &why)) refuse(folder.c_str(), why);
    count last = -1, after = -1;  // the last snapshot, and the first past the pool's years
    for (const std::string &n : names) {
        count year;
        if (!snapshotyear(n.c_str(), year) || !isregular((folder + "/" + n).c_str())) continue;
        last = std::max(last, year);
        if (year > past.years && (after < 0 || year < after)) after = year;
    }
    if (past.whole && after >= 0) {
        const std::string left = "Left by another run; this pool has run " +
                                 std::to_string((long long)past.years) +
                                 (past.years == 1 ? " year" : " years");
        refuse(snapshotname(folder, after).c_str(), left.c_str());
    }
    p.snapbase = past.whole ? past.years : std::max(past.years, last);
    // The pool's past holds the years of the run it goes on; its count
    // stays the one it started with.
    if (p.resumed.on) p.snapbase = p.resumed.snapbase;
}

// The pool as the year just completed left it, as NAME.snap/yearK with K
// the years over the pool's runs; false after saying why when it could not
// be kept. A file at that name came after the start and is left alone.
// The pool as read (found) may have one already: the snapshot the run
// that wrote the pool ended on, which stays.
static bool snapshot(programrun &p, bool found = false) {
    const settings &cfg = p.run.cfg;
    const std::string name = snapshotname(snapfolder(cfg.genefile), p.snapbase + p.run.world.year);
    // Held while it is written, as the file another run may be on.
    lockfault fault;
    const int lock = runlock(name.c_str(), &fault);
    if (lock < 0) {
        const std::string why =
            fault.lockfile.empty() ? fault.why : fault.lockfile + ": " + fault.why;
        std::fprintf(stderr, "Error writing snapshot %s: %s.\n", name.c_str(), why.c_str());
        return false;
    }
    const char *why = nullptr;
    bool written = false;
    if (found && !missing(name.c_str())) {
        letgo(lock);
        return true;
    }
    if (isregular(name.c_str()))
        why = std::strerror(EEXIST);
    else
        written = genesnapshot(name.c_str(), p.run.world.genepool, cfg.poolsize, &why);
    letgo(lock);
    if (written) return true;
    std::fprintf(stderr, "Error writing snapshot %s: %s.\n", name.c_str(), why ? why : "");
    return false;
}

// On the count's cadence, so that the folder's years are evenly spaced
// however the runs were cut.
static bool snapdue(const programrun &p) {
    const count every = p.run.cfg.snapevery;
    return every && (p.snapbase + p.run.world.year) % every == 0;
}

// A file the run writes, held for this run alone until it ends.
static void claimlock(const char *name) {
    lockfault fault;
    if (runlock(name, &fault) < 0)
        refuse(fault.lockfile.empty() ? name : fault.lockfile.c_str(), fault.why.c_str());
}

// Everything the run will write is looked at before anything is: the
// pool, the copy of what it held beyond this run's pool, the log and the
// snapshots' folder; the pool, the log and the record are held for this
// run alone until it ends, and the pool's new file's inode is set aside
// for the save.
static void claimfiles(programrun &p) {
    const settings &cfg = p.run.cfg;
    if (const char *why = genecheck(cfg.genefile, cfg.poolsize, &p.surplus))
        refuse(cfg.genefile, why);
    const char *why = nullptr;
    if (p.surplus) {
        checktarget((std::string(cfg.genefile) + ".bak").c_str());
        std::string kept;
        if (!keepcheck(cfg.genefile, &kept, &why)) refuse(kept.c_str(), why);
    }
    claimlock(cfg.genefile);
    if (cfg.makelog) {
        const std::string log = std::string(cfg.genefile) + ".log";
        const std::string record = recordname(cfg.genefile);
        checktarget(log.c_str());
        checktarget(record.c_str());
        claimlock(log.c_str());
        claimlock(record.c_str());
    }
    // Held to the pool it was saved with, and looked at before anything is
    // made; without one, the run starts as any other and saves one. Held
    // for this run as the pool is, since the run replaces it.
    if (cfg.resume) {
        const std::string name = resumename(cfg.genefile);
        checktarget(name.c_str());
        claimlock(name.c_str());
    }
    if (cfg.resume && !missing(resumename(cfg.genefile).c_str())) {
        const std::string name = resumename(cfg.genefile),
                          reason = resumeread(cfg, p.options, p.resumed);
        if (!reason.empty()) refuse(name.c_str(), reason.c_str());
        p.record.resumedfrom = p.resumed.recordline;
    }
    if (cfg.yearscsv) {
        const std::string name = yearsname(cfg.genefile);
        checktarget(name.c_str());
        claimlock(name.c_str());
    }
    if (cfg.phylogeny) {
        const std::string name = descentname(cfg.genefile);
        checktarget(name.c_str());
        claimlock(name.c_str());
    }
    // Had now, the save's file can't be taken by what the start makes.
    if (!savereserve(cfg.genefile, &why)) refuse(cfg.genefile, why);
    if (cfg.snapevery) claimsnapshots(p);
}

// What this start made that holds nothing of a run yet goes again when
// the start is refused: a start that never reaches its first year leaves
// no empty file of its own behind.
static void startrefused(int status) {
    programrun &p = *running;
    const settings &cfg = p.run.cfg;
    p.steps->refused(p);
    recordexit(status);
    // A log this start made whose header could not be written.
    if (p.madelog && !p.log.logfile) {
        const std::string real = truename((std::string(cfg.genefile) + ".log").c_str());
        if (!real.empty()) removeregular(real.c_str());
    }
    // Only an empty folder goes.
    if (p.madesnapshots) removeempty(snapfolder(cfg.genefile).c_str());
}

static void startrun(programrun &p, const programprofile &prof, int argc, char **argv) {
    runstate &run = p.run;
    settings &cfg = run.cfg;
    takeprofile(run, prof);
    p.profileoutofmemory = prof.outofmemory;
    p.steps = prof.steps ? prof.steps() : std::make_unique<runsteps>();
    p.options = prof.options;
    const parseoutcome parsed = dooptions(cfg, argc, argv, prof.options, prof.wholenumbers);
    if (parsed.how != parseoutcome::read) {
        std::fputs(parsed.text.c_str(), parsed.how == parseoutcome::shown ? stdout : stderr);
        quit(parsed.status());
    }
    // A seed the clock chooses is one -rnd can give again.
    const bool clockseed = cfg.seed == -1;
    const uint16_t seed = uint16_t(clockseed ? calendarseconds() % 32768 : cfg.seed);
    seedrandom(run.random, seed);
    if (cfg.xsize % cfg.begindist) {
        std::fputs(" Error: -x needs to be a multiple of -d.\n", stderr);
        quit(1);
    }
    if (cfg.ysize % cfg.begindist) {
        std::fputs(" Error: -y needs to be a multiple of -d.\n", stderr);
        quit(1);
    }
    // Found now, not hours later at the save, and before anything is written.
    const bool nosnapshots = cfg.snapevery && missing(snapfolder(cfg.genefile).c_str());
    claimfiles(p);
    // The pool is held from here: what is made is this start's own.
    p.madesnapshots = nosnapshots;
    lastwords = startrefused;
    if (const stepoutcome s = p.steps->started(p); s.status) {
        p.failed = s.reason;
        quit(s.status);
    }
    if (cfg.makelog) {
        // The record first: a record that can't be had leaves no header in the log.
        openrecord(p.record, cfg.genefile, argc, argv, seed, clockseed);
        p.madelog = missing((std::string(cfg.genefile) + ".log").c_str());
        if (failure f = openlog(p.log, cfg, argc, argv, p.resumed.on ? p.resumed.years : -1))
            failed(p, f);
    }
    watchdisplay(displaylost);
    if (failure f = fieldinit(run)) failed(p, f);
    watchdisplay(displaylost);  // in case opening it put in a watch of its own
    lastwords = recordexit;
}

void quibmain(const programprofile &prof, int argc, char **argv) {
    catchstopsignals();
    // The process's one run; it lives until the exit. Nothing has started
    // that could be closed or said if there is no memory even for it.
    running = new (std::nothrow) programrun;
    if (!running) quit(1);
    programrun &p = *running;
    // An allocation that throws ends the run as one that returns null does.
    try {
        startrun(p, prof, argc, argv);
        doit(p);
    } catch (const std::bad_alloc &) {
        outofmemory(p);
    }
    die(p);
}

// The year, shown and its rounds played as the program's steps say.
static int playyear(programrun &p, executor &alone) {
    const bool shown = p.steps->shown(p);
    executor *const rounds = p.steps->rounds(p);
    return oneyear(p.run, p.log, shown, rounds ? *rounds : alone);
}

void doit(programrun &p) {
    runstate &run = p.run;
    const settings &cfg = run.cfg;
    inturn alone;
    if (failure f = initvars(run)) failed(p, f);
    randompool(run);
    if (cfg.makelog) notepoolread(p.record, cfg.genefile);
    generead(cfg.genefile, run.world.genepool, cfg.poolsize);
    if (p.resumed.on) {
        run.random.state = p.resumed.random;
        run.world.year = p.resumed.years;
    }
    p.keptpool.reset(static_cast<genom *>(std::calloc(size_t(cfg.poolsize), sizeof(genom))));
    if (!p.keptpool) outofmemory(p);
    for (;;) {
        if (!p.steps->nextyear(p)) {
            p.stopped = runend::years;
            break;
        }
        // The pool as read opens the series; a resumed run's was kept by
        // the run it goes on.
        if (run.world.year == 0 && !p.resumed.on && snapdue(p) && !snapshot(p, true)) {
            p.failed = "snapshot not written";
            break;
        }
        keeppool(p);
        if (stoppressed() || playyear(p, alone)) {
            p.stopped = firststopsignal() ? runend::signal
                        : consolegone()   ? runend::display
                                          : runend::key;
            break;
        }
        if (snapdue(p) && !snapshot(p)) {
            p.failed = "snapshot not written";
            break;
        }
    }
}

void die(programrun &p) {
    runstate &run = p.run;
    const settings &cfg = run.cfg;
    p.steps->stopping(p);
    fieldexit(run);
    // A log that lost lines fails the run, but its pool is saved first.
    if (cfg.makelog && !closelog(p.log) && !p.failed) p.failed = "log not written";
    runoutcome end;
    end.how = p.stopped;
    end.signal = firststopsignal();
    // A pool that could not be saved is not reported as written.
    if (genewrite(cfg.genefile, run.world.genepool, cfg.poolsize, p.surplus)) {
        std::printf("Gene pool written to %s.\n", cfg.genefile);
        end.written = cfg.genefile;
        const stepoutcome s = p.steps->status(p);
        end.status = s.status;
        if (s.reason && !p.failed) p.failed = s.reason;
    } else {
        p.failed = "pool not saved";
    }
    if (p.failed) {
        end.how = runend::error;
        end.error = p.failed;
        end.status = 1;
    }
    if (!closerecord(p.record, run, p.options, end)) quit(1);
    quit(end.status);
}

}  // namespace quib
