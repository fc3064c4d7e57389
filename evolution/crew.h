// Threads that play the jobs of a batch side by side, each with a run
// record of its own: the executor that oneyear plays a year's rounds on
// when they may go at once. It knows nothing of years: which jobs, in what
// order they are credited and what comes between batches are oneyear's.
#pragma once
#include <cstdint>
#include <memory>

#include "evolution/year.h"

namespace quib {

struct runstate;

// Its destruction ends and joins its threads.
using crewhandle = std::unique_ptr<executor>;

// A crew of up to threads threads (the calling one among them) for the
// run's settings, one run record of its own each, kept until it is
// destroyed; none (null) where no year of these settings has two rounds to
// share, or where fewer than two could be made. memory, unless -1, bounds
// what the records take together, as far as it can be told ahead.
crewhandle makecrew(const runstate &run, int threads, int64_t memory = -1);

}  // namespace quib
