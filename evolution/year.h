// The genetic algorithm: a year scores every pool member by the food its
// snails eat, copies the best third over the worst third and mutates all.
#pragma once
#include <vector>

#include "core/random.h"
#include "core/types.h"

namespace quib {

struct runstate;
struct runlog;
struct settings;

// 0 after a completed year, 1 when a key stopped it; the year's line goes
// to log.
int oneyear(runstate &run, runlog &log);
// The month's order of the pool into world.playernumbers, as every month
// of a year starts.
void drawmonthorder(runstate &run);
// The same for a pool of poolsize into order, drawn from random.
void drawmonthorder(int32_t poolsize, randomsource &random, int32_t *order);
void procreate(runstate &run, runlog &log);

// A year's mutations drawn ahead: how many changes a member gets and which
// depends on the draws alone, so they can be drawn from the state the
// year's rounds will leave before the rounds are over.
struct mutationplan {
    uint32_t from = 0, to = 0;  // the random state before and after them
    // In procreate's order: gene << 8 | what is added; member m's are
    // first[m] to first[m + 1] - 1.
    std::vector<uint16_t> changes;
    std::vector<uint32_t> first;
};
void drawmutations(const settings &cfg, uint32_t from, mutationplan &plan);
// procreate with the mutations of plan, which must be drawn from the run's
// random state: the same pool, log and random state.
void procreate(runstate &run, runlog &log, const mutationplan &plan);
// procreate in parts: rankyear ranks the year's scores and writes its
// table and line; breed then takes the places first to last - 1 of 0 to
// poolsize - poolsize / 3 - 1: below a third, rank i's genes go over those
// of rank poolsize - poolsize / 3 + i and both get their changes; above,
// rank i gets its changes. Each member has one place, so parts of the
// places may go side by side.
void rankyear(runstate &run, runlog &log);
void breed(runstate &run, const mutationplan &plan, int32_t first, int32_t last);
int rankcompare(const ranking &a, const ranking &b);
void mutate(runstate &run, int32_t g);
void randompool(runstate &run);

}  // namespace quib
