// The settings and their defaults; the two that differ between the programs
// come from the program profile.
#include "core/settings.h"
#include "core/program.h"

setting makelog, seed, sleeptime, mutafactor, updatefac, musleeptime;
setting begindist, xsize, ysize, scrxdimen, scrydimen, poolsize;
setting acemote0, acemote1, ackoffie, acMTV, htresh0, htresh1;
setting months, tijdfactor;

char food = '+';
char visitedfood = '*';
char nofood = ' ';

const char *genefile;
const char *const dea_genefile = "genepool";

void setdefaults() {
    makelog = 1;
    seed = -1;
    sleeptime = 2;
    mutafactor = 8;
    updatefac = 1;
    musleeptime = 0;
    begindist = 10;
    xsize = 80;
    ysize = profile.ysize;
    scrxdimen = -1;
    scrydimen = -1;
    poolsize = profile.poolsize;
    acemote0 = 1;
    acemote1 = 1;
    ackoffie = 1;
    acMTV = 1;
    htresh0 = 4;
    htresh1 = 10;
    months = 1;
    tijdfactor = 3;
    genefile = nullptr;
}
