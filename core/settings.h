// Every user setting, with its default. The option parser overwrites them
// before anything else runs; the display fills in the two window sizes.
#pragma once
#include "core/types.h"

extern setting makelog;
extern setting seed;
extern setting sleeptime;
extern setting mutafactor;
extern setting updatefac;
extern setting musleeptime;
extern setting begindist;
extern setting xsize;
extern setting ysize;
extern setting scrxdimen;
extern setting scrydimen;
extern setting poolsize;
extern setting acemote0;
extern setting acemote1;
extern setting ackoffie;
extern setting acMTV;
extern setting htresh0;
extern setting htresh1;
extern setting months;
extern setting tijdfactor;

extern char food;
extern char visitedfood;
extern char nofood;

extern const char *genefile;        // null until the command line names one
extern const char *const dea_genefile;

// Puts every setting back to this program's defaults (tests run many
// configurations in one process).
void setdefaults();
