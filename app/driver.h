// The program's outer loop: settings, seed, grid test, log, display, years
// until a stop, then the gene pool back to its file.
#pragma once
#include <memory>

#include "app/profile.h"
#include "app/resumefile.h"
#include "app/runrecord.h"
#include "core/run.h"
#include "evolution/genefile.h"
#include "evolution/report.h"

namespace quib {

// One program's run: the simulation's record, the program's own steps
// with their state, and what the driver keeps beside them.
struct programrun {
    runstate run;
    runlog log;
    std::unique_ptr<runsteps> steps;  // the profile's, or the plain ones
    // The pool as the year in progress found it: the last completed
    // year's, whatever the year has done to the pool when the display goes.
    block<genom> keptpool;
    poolsurplus surplus;                 // what the file held beyond this run's pool
    runrecord record;                    // NAME.runs.jsonl's line of this run, with the log
    const optstruct *options = nullptr;  // the program's own rows, which the record names
    runend stopped = runend::key;        // what ended the years
    count snapbase = 0;                  // the pool's years before this run, its snapshots' count
    resumepoint resumed;                 // where a run that goes on (-res) goes on from
    const char *failed = nullptr;        // what went wrong on the way, if anything
    // What this start made that holds nothing of a run yet, taken away
    // again when the start is refused.
    bool madelog = false, madesnapshots = false;
    void (*profileoutofmemory)(runstate &run) = nullptr;  // the program's own words for it
};

// Runs the program of this profile; does not return.
[[noreturn]] void quibmain(const programprofile &p, int argc, char **argv);
// The process's run, from quibmain on; null before. For what can't be
// handed it: the signals' and the exit's hooks, and the page's calls.
programrun *runningprogram();
void doit(programrun &p);
[[noreturn]] void die(programrun &p);

}  // namespace quib
