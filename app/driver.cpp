// The program driver: one pass from the command line to the saved gene
// pool. Only the years repeat.
#include "app/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "app/profile.h"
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

// The run whose display is watched: the one the process runs.
static programrun *watched;

// The display is gone for good: nothing can be drawn or closed any more,
// but the pool and the log are saved as on any stop.
[[noreturn]] static void displaylost() {
    programrun &p = *watched;
    const settings &cfg = p.run.cfg;
    std::fputs("Lost the connection to the display.\n", stderr);
    if (cfg.makelog) closelog(p.log);
    if (p.keptpool && genewrite(cfg.genefile, p.keptpool, cfg.poolsize, p.surplus))
        std::printf("Gene pool written to %s.\n", cfg.genefile);
    quit(1);
}

[[noreturn]] static void refuse(const char *name, const char *why) {
    std::fprintf(stderr, "%s: %s\n", name, why);
    quit(1);
}

static void checktarget(const char *name) {
    if (const char *why = targetcheck(name)) refuse(name, why);
}

// Everything the run will write is looked at before anything is: the
// pool, the copy of what it held beyond this run's pool, and the log; and
// the pool is held for this run alone until it ends.
static void claimfiles(programrun &p) {
    const settings &cfg = p.run.cfg;
    if (const char *why = genecheck(cfg.genefile, cfg.poolsize, &p.surplus))
        refuse(cfg.genefile, why);
    if (p.surplus) checktarget((std::string(cfg.genefile) + ".bak").c_str());
    long holder;
    const char *why = nullptr;
    if (!runlock(cfg.genefile, &holder, &why)) {
        if (!holder) refuse(cfg.genefile, why);
        std::fprintf(stderr, "%s: In use by another run (process %ld)\n", cfg.genefile, holder);
        quit(1);
    }
    if (cfg.makelog) checktarget((std::string(cfg.genefile) + ".log").c_str());
}

static void startrun(programrun &p, const programprofile &prof, int argc, char **argv) {
    runstate &run = p.run;
    settings &cfg = run.cfg;
    takeprofile(run, prof);
    p.steps = prof.run;
    dooptions(cfg, argc, argv, prof.options, prof.wholenumbers);
    seedrandom(run.random, uint16_t(cfg.seed != -1 ? cfg.seed : calendarseconds() & 0xFFFF));
    if (cfg.xsize % cfg.begindist) {
        std::fputs(" Error: -x needs to be a multiple of -d.\n", stderr);
        quit(1);
    }
    if (cfg.ysize % cfg.begindist) {
        std::fputs(" Error: -y needs to be a multiple of -d.\n", stderr);
        quit(1);
    }
    // Found now, not hours later at the save, and before anything is written.
    claimfiles(p);
    if (p.steps) p.steps->started(run);
    if (cfg.makelog) openlog(p.log, cfg, argc, argv);
    watched = &p;
    watchdisplay(displaylost);
    fieldinit(run);
    watchdisplay(displaylost);  // in case opening it put in a watch of its own
}

void quibmain(const programprofile &prof, int argc, char **argv) {
    catchstopsignals();
    // The process's one run; it lives until the exit.
    static programrun p;
    // An allocation that throws ends the run as one that returns null does.
    try {
        startrun(p, prof, argc, argv);
        doit(p);
    } catch (const std::bad_alloc &) {
        outofmemory(p.run);
    }
    die(p);
}

void doit(programrun &p) {
    runstate &run = p.run;
    const settings &cfg = run.cfg;
    initvars(run);
    randompool(run);
    generead(cfg.genefile, run.world.genepool, cfg.poolsize);
    p.keptpool.reset(static_cast<genom *>(std::calloc(size_t(cfg.poolsize), sizeof(genom))));
    if (!p.keptpool) outofmemory(run);
    for (;;) {
        if (p.steps && !p.steps->nextyear(run)) break;
        keeppool(p);
        if (stoppressed() ||
            (p.steps && p.steps->year ? p.steps->year(run, p.log) : oneyear(run, p.log)))
            break;
    }
}

void die(programrun &p) {
    runstate &run = p.run;
    const settings &cfg = run.cfg;
    if (p.steps) p.steps->stopping(run);
    fieldexit(run);
    // A log that lost lines fails the run, but its pool is saved first.
    const bool logged = !cfg.makelog || closelog(p.log);
    // A pool that could not be saved is not reported as written.
    if (!genewrite(cfg.genefile, run.world.genepool, cfg.poolsize, p.surplus)) quit(1);
    std::printf("Gene pool written to %s.\n", cfg.genefile);
    quit(!logged ? 1 : p.steps ? p.steps->status(run) : 0);
}

}  // namespace quib
