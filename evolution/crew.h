// Threads that play the rounds of a year side by side. Each round starts
// on a fresh field, and the draws a round makes are fixed by the settings,
// so every round's random state is known before any is played: a year on
// a crew ends with the pool, the scores and the random state the same year
// played round after round would have.
#pragma once
#include <cstdint>
#include <memory>

namespace quib {

struct runstate;
struct runlog;
class roundcrew;

// Its destruction ends and joins its threads.
struct crewdeleter {
    void operator()(roundcrew *crew) const;
};
using crewhandle = std::unique_ptr<roundcrew, crewdeleter>;

// A crew of up to threads threads (the calling one among them) for the
// run's settings, one run record of its own each, kept until it is
// destroyed; none (null) where no year of these settings has two rounds to
// share, or where fewer than two could be made. memory, unless -1, bounds
// what the records take together, as far as it can be told ahead.
crewhandle makecrew(const runstate &run, int threads, int64_t memory = -1);
// The threads the crew has, the calling one among them.
int crewsize(const roundcrew &crew);
// oneyear with the rounds on the crew: 0 after a completed year, 1 when a
// stop came. A year whose rounds are seen on the display is played by
// oneyear, one round after another. A year that runs short of memory is
// played again from its start on half the threads, which the crew keeps,
// and at last by oneyear: only what oneyear throws is thrown.
int crewyear(runstate &run, runlog &log, roundcrew &crew);

}  // namespace quib
