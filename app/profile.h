// What makes one program differ from the other, in one record: its
// defaults, its own option rows, the snail's look, the out-of-memory
// path and the steps it takes around the years. Each program links
// exactly one profile.
#pragma once
#include <memory>

#include "cli/options.h"
#include "core/run.h"
#include "core/settings.h"

namespace quib {

class executor;
struct programrun;

// What a step hands back: the exit status, and what the run record says
// went wrong (null when nothing did, as for a signal's status). A reason
// fails the run, with status 1.
struct stepoutcome {
    int status = 0;
    const char *reason = nullptr;
};

// A program's own steps around the years and the state they keep: one
// object a run, held in its programrun, which each step is handed. These
// are quibtty's and quibgfx's: every year shown and its rounds played one
// after another, until a key or a signal stops the run.
class runsteps {
   public:
    virtual ~runsteps() = default;
    // After the start-up checks, before the log and the display; a status
    // other than 0, its words said, refuses the start.
    virtual stepoutcome started(programrun &) { return {}; }
    // Before each year's stop test; false ends the run.
    virtual bool nextyear(programrun &) { return true; }
    // As each year starts: whether it is shown, and what plays its rounds
    // (null: one after another).
    virtual bool shown(programrun &) { return true; }
    virtual executor *rounds(programrun &) { return nullptr; }
    virtual void stopping(programrun &) {}  // first thing on the way out
    // After the pool is written: the exit status, or why the run failed.
    virtual stepoutcome status(programrun &) { return {}; }
    // The start ends after started: what that made goes.
    virtual void refused(programrun &) {}
};

struct programprofile {
    settings defaults;
    const optstruct *options;  // rows spliced in after -sy; ends with a null meaning
    snaillook look;
    // Closes what is open and says so when memory runs out; the driver ends.
    void (*outofmemory)(runstate &run);
    // Makes the program's steps for a run; null: the plain ones above.
    std::unique_ptr<runsteps> (*steps)() = nullptr;
    bool wholenumbers = false;  // option values with text after the digits refused
};

// Defined constexpr: a program keeps no writable data at file scope.
extern const programprofile profile;

// A run starts from its program's profile: the defaults and the look.
inline void takeprofile(runstate &run, const programprofile &p) {
    run.cfg = p.defaults;
    run.look = p.look;
}

}  // namespace quib
