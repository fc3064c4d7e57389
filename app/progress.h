// The progress of a run without a screen: one line on standard error,
// when that is a terminal, redrawn at most ten times a second.
#pragma once
#include <cstdint>

namespace quib {

struct runstate;

// The line of one run, kept by its program.
struct progressline {
    bool shown = false;  // standard error is a terminal
    int64_t years = 0;   // the years the run will make, 0 when it runs until stopped
    int64_t from = 0;    // the year it started at: 0, or where a resumed run goes on
    long long started = 0, lastdrawn = 0;  // monotonic milliseconds
};

void progressstart(progressline &line, int64_t total, int64_t from = 0);
// Before each year, with the last completed year in world.genescore;
// reads the clock once and draws only when the line is due.
void progressyear(progressline &line, const runstate &run);
// Takes the line away, before anything else is written.
void progressend(const progressline &line);

}  // namespace quib
