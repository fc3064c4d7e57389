// The genetic algorithm: a year scores every pool member by the food its
// snails eat, copies the best third over the worst third and mutates all.
#pragma once
#include "core/types.h"

namespace quib {

struct runstate;
struct runlog;

// 0 after a completed year, 1 when a key stopped it; the year's line goes
// to log.
int oneyear(runstate &run, runlog &log);
// The month's order of the pool into world.playernumbers, as every month
// of a year starts.
void drawmonthorder(runstate &run);
void procreate(runstate &run, runlog &log);
int rankcompare(const ranking &a, const ranking &b);
void mutate(runstate &run, int32_t g);
void randompool(runstate &run);

}  // namespace quib
