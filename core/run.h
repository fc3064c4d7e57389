// The record of one run: its settings, its world, its random source and
// the choices of the program that runs it. The program on top makes one
// per run and passes it, or the part a call needs, down to every call;
// nothing of a run lives anywhere else.
#pragma once
#include "core/display.h"
#include "core/failure.h"
#include "core/random.h"
#include "core/roundplan.h"
#include "core/settings.h"
#include "core/world.h"

namespace quib {

// How a snail shows on the display: its letter, or the way it faces.
enum class snaillook { letter, heading };

struct runstate {
    settings cfg;
    worldstate world;
    randomsource random;
    snaillook look = snaillook::letter;
    roundplan plan;       // the fast step's tables and copies, sized to the pool
    screenholder screen;  // the display's own, from fieldinit on
};

// The value quibupd gets for a snail.
inline int16_t snaillookof(const runstate &run, const quibstate &q) {
    return run.look == snaillook::heading ? q.orient : int16_t(q.looks);
}

// Sizes the run's world from its settings and allocates it; nomemory when
// an allocation failed.
failure initvars(runstate &run);
// The offsets of seearray for the run's field.
void initmove(runstate &run);

}  // namespace quib
