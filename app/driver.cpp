// The program driver: one pass from the command line to the saved gene
// pool. Only the years repeat.
#include "app/driver.h"
#include "app/profile.h"
#include "cli/options.h"
#include "core/quit.h"
#include "core/random.h"
#include "core/display.h"
#include "core/settings.h"
#include "core/stoptest.h"
#include "core/world.h"
#include "evolution/genefile.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/signals.h"
#include <cstdio>

namespace quib {

static const runsteps *run;

int stoppressed() { return stopsignalled() || keyhit(); }

void quibmain(const programprofile &p, int argc, char **argv) {
    catchstopsignals();
    cfg = p.defaults;
    hooks = p.hooks;
    run = p.run;
    dooptions(argc, argv, p.options);
    seedrandom(uint16_t(cfg.seed != -1 ? cfg.seed : calendarseconds() & 0xFFFF));
    if (cfg.xsize % cfg.begindist) {
        std::fputs(" Error: -x needs to be a multiple of -s.\n", stderr);
        quit(1);
    }
    if (cfg.ysize % cfg.begindist) {
        std::fputs(" Error: -y needs to be a multiple of -s.\n", stderr);
        quit(1);
    }
    if (cfg.makelog) openlog(argc, argv);
    if (run) run->started();
    fieldinit();
    doit();
    die();
}

void doit() {
    initvars();
    randompool();
    generead(cfg.genefile);
    while ((!run || run->nextyear()) && !stoppressed())
        if (oneyear()) break;
}

void die() {
    if (run) run->stopping();
    fieldexit();
    if (cfg.makelog) closelog();
    // A pool that could not be saved is not reported as written.
    if (!genewrite(cfg.genefile)) quit(1);
    std::printf("Gene pool written to %s.\n", cfg.genefile);
    quit(run ? run->status() : 0);
}

}  // namespace quib
