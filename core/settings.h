// Every user setting in one record. The driver assigns the program's
// defaults, the option parser overwrites them before anything else runs,
// and the display fills in the two window sizes when they are -1.
#pragma once
#include "core/types.h"

namespace quib {

// The member defaults are quibtty's; quibgfx's profile changes three.
struct settings {
    setting makelog = 1;
    setting seed = -1;  // -1: the calendar clock seeds the run
    setting sleeptime = 2;
    setting mutafactor = 8;
    // The refresh cadence in days; it has no option, so it is 1 for good.
    static constexpr setting updatefac = 1;
    setting musleeptime = 0;
    setting begindist = 10;
    setting xsize = 80;
    setting ysize = 30;
    setting scrxdimen = -1;
    setting scrydimen = -1;
    setting poolsize = 24;
    setting acemote0 = 1;
    setting acemote1 = 1;
    setting ackoffie = 1;
    setting acMTV = 1;
    setting htresh0 = 4;
    setting htresh1 = 10;
    setting months = 1;
    setting tijdfactor = 3;
    setting blokje = 8;     // pixels per field element, quibgfx only
    int32_t runyears = 0;   // quibrun: years to run, 0 until stopped
    setting gifevery = 0;   // quibrun: record every Nth year, 0 none
    int32_t snapevery = 0;  // quibrun: keep the pool every Nth year, 0 never
    setting jobs = -1;      // quibrun: threads for a year's rounds, -1 one per usable core
    setting resume = 0;     // quibrun: 1 saves NAME.resume and goes on from it
    setting yearscsv = 0;   // quibrun: 1 keeps a row per year in NAME.years.csv
    setting phylogeny = 0;  // quibrun: 1 keeps the pool's line of descent, 2 every member's

    char food = '+';
    char visitedfood = '*';
    char nofood = ' ';

    const char *genefile = nullptr;  // null until the command line names one
};

extern const char *const dea_genefile;

}  // namespace quib
