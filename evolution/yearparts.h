// The parts of a year that oneyear puts together, for the tests to reach
// one at a time: a program plays its years through oneyear alone.
#pragma once
#include <cstdint>
#include <vector>

namespace quib {

struct runstate;
struct runlog;
struct settings;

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
// procreate with the mutations of plan, drawn from the run's random state:
// the same pool, log and random state.
void procreate(runstate &run, runlog &log, const mutationplan &plan);
// procreate in parts: rankyear ranks the year's scores and writes its
// table and line; breed then takes the places first to last - 1 of 0 to
// poolsize - poolsize / 3 - 1: below a third, rank i's genes go over those
// of rank poolsize - poolsize / 3 + i and both get their changes; above,
// rank i gets its changes. Each member has one place, so parts of the
// places may go side by side.
void rankyear(runstate &run, runlog &log);
void breed(runstate &run, const mutationplan &plan, int32_t first, int32_t last);
// Member g's mutations, drawn from the run's random source.
void mutate(runstate &run, int32_t g);

}  // namespace quib
