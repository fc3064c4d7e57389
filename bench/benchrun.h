// A run as the benchmarks time it: the program's profile without pauses or
// log, adjusted by the benchmark, seeded with 1, its display open and its
// pool random.
#pragma once
#include <cstdio>
#include <cstdlib>

#include "app/profile.h"
#include "core/display.h"
#include "core/run.h"
#include "evolution/year.h"

namespace quib {

// A run that can't start ends the benchmark as a program would end.
inline void startedor(const failure &f) {
    if (!f) return;
    std::fputs(f.how == failure::nomemory ? "Out of memory!\n" : f.message.c_str(), stderr);
    std::exit(1);
}

template <class adjust>
void benchrun(runstate &run, adjust change) {
    takeprofile(run, profile);
    run.cfg.sleeptime = 0;
    run.cfg.makelog = 0;
    change(run.cfg);
    seedrandom(run.random, 1);
    startedor(fieldinit(run));
    startedor(initvars(run));
    randompool(run);
}

}  // namespace quib
