// The program driver: one pass from the command line to the saved gene
// pool. Only the years repeat.
#include "core/driver.h"
#include "cli/options.h"
#include "core/quit.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "display/display.h"
#include "evolution/genefile.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/stopsignals.h"
#include <cstdio>

int stoppressed() { return stopsignalled() || keyhit(); }

int quibmain(int argc, char **argv) {
    catchstopsignals();
    setdefaults();
    dooptions(argc, argv);
    seedrandom(uint16_t(seed != -1 ? seed : calendarseconds() & 0xFFFF));
    if (xsize % begindist) {
        std::fputs(" Error: -x needs to be a multiple of -s.\n", stderr);
        quit(1);
    }
    if (ysize % begindist) {
        std::fputs(" Error: -y needs to be a multiple of -s.\n", stderr);
        quit(1);
    }
    if (makelog) openlog(argc, argv);
    fieldinit();
    doit();
    die();
}

void doit() {
    initvars();
    randompool();
    generead(genefile);
    while (!stoppressed())
        if (oneyear()) break;
}

void die() {
    fieldexit();
    if (makelog) closelog();
    // A pool that could not be saved is not reported as written.
    if (!genewrite(genefile)) quit(1);
    std::printf("Gene pool written to %s.\n", genefile);
    quit(0);
}
