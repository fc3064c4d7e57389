// The yearly score report and the run log beside the gene pool file.
#pragma once
#include <cstdio>
#include <string>

#include "core/failure.h"
#include "core/types.h"

namespace quib {

struct runstate;
struct settings;

// The run log of one run: a line per completed year.
struct runlog {
    std::string genelog;      // the gene pool file name with ".log"
    FILE *logfile = nullptr;  // null without a log, or after it failed
    int error = 0;            // why it stopped taking lines, 0 while it takes them
};

// Names and opens the log of cfg's gene pool for appending and writes the
// run's header line; refused, with "Error opening logfile ..." or "Error
// writing logfile ...", when the log can't be opened or written; it is
// closed then. A run that goes on from year resumedat (not -1) says so in
// its header, so that a reader sees the join and its year lines go on.
failure openlog(runlog &log, const settings &cfg, int argc, char **argv, count resumedat = -1);
// false, after "Error writing logfile ...", when a line or the close
// failed: the log stopped at the first failure.
bool closelog(runlog &log);
void printscores(runstate &run, runlog &log, int32_t third, int32_t lastones);

// The figures of a year's table, apart for testing.
count averagescore(count sum, count members);
count percenteaten(count sum, count rounds, count cells);

}  // namespace quib
