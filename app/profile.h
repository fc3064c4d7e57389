// What makes one program differ from the other, in one record: its
// defaults, its own option rows, the snail's look and the out-of-memory
// path. Each program links exactly one profile.
#pragma once
#include "cli/options.h"
#include "core/run.h"
#include "core/settings.h"

namespace quib {

class executor;

// The steps of a program that runs on its own, without a screen to stop
// it (quibrun); the others have none.
struct runsteps {
    void (*started)(runstate &run);   // after the start-up checks, before the log and the display
    int (*nextyear)(runstate &run);   // before each year's stop test; 0 ends the run
    void (*stopping)(runstate &run);  // first thing on the way out
    int (*status)(const runstate &run);  // after the pool is written: the exit status
    // As each year starts: whether it is shown (null: every year), and what
    // plays its rounds (null, or a null answer: one after another).
    bool (*shown)(runstate &run);
    executor *(*rounds)(runstate &run);
    void (*refused)(runstate &run);  // the start ends after started: what that made goes
};

struct programprofile {
    settings defaults;
    const optstruct *options;  // rows spliced in after -sy; ends with a null meaning
    snaillook look;
    // Closes what is open and says so when memory runs out; the driver ends.
    void (*outofmemory)(runstate &run);
    const runsteps *run = nullptr;
    bool wholenumbers = false;  // option values with text after the digits refused
};

extern const programprofile profile;

// A run starts from its program's profile: the defaults and the look.
inline void takeprofile(runstate &run, const programprofile &p) {
    run.cfg = p.defaults;
    run.look = p.look;
}

}  // namespace quib
