// The genetic algorithm: a year scores every pool member by the food its
// snails eat, copies the best third over the worst third and mutates all.
// oneyear is the one frame of a year; who plays its rounds is handed in.
#pragma once
#include <cstddef>
#include <memory>

#include "core/random.h"
#include "core/types.h"

namespace quib {

struct runstate;
struct runlog;
struct yearwork;

// Who plays the rounds of a year: one after another on the calling thread
// (inturn), or a crew of threads (evolution/crew.h). oneyear hands it
// batches of jobs and keeps in it what it needs from one year to the next,
// so the caller keeps one executor for a run's years.
class executor {
   public:
    // job(with, i, own) for every i below n, own the run record of the
    // thread that takes it: the run's own one after another, a record of
    // the thread's on a crew. After a job's 1 (a stop) the rest are passed
    // over. meanwhile(with), if given, runs once on the calling thread
    // while the jobs are played.
    struct batch {
        int (*job)(void *with, size_t i, runstate &own);
        void (*meanwhile)(void *with);
        void *with;
        size_t n;
    };
    executor();
    executor(const executor &) = delete;
    executor &operator=(const executor &) = delete;
    virtual ~executor();
    // The threads that play jobs at once, the calling one among them.
    virtual int threads() const = 0;
    // Every job of b played or passed over: 1 when one stopped. What a job
    // or meanwhile threw is thrown here once they are all done.
    virtual int play(runstate &run, const batch &b) = 0;
    // Whether a batch handed out now is taken at once: the threads are
    // still awake from the last.
    virtual bool awake() const { return true; }
    // A year ran short of memory: half the threads go, down to the
    // calling one alone.
    virtual void giveway() {}

   private:
    friend struct yearwork;
    std::unique_ptr<yearwork> work;  // oneyear's, from year to year
};

// No threads but the calling one: oneyear plays the rounds itself, one
// after another on the run's own record, and play does so with any batch.
class inturn final : public executor {
   public:
    int threads() const override { return 1; }
    int play(runstate &run, const batch &b) override;
};

// A year: the scores cleared, each month's order drawn and every round's
// starting random state found ahead (a round makes rounddraws draws), the
// rounds played by rounds and credited in round order, the pool bred and
// the year counted; its line goes to log. 0 after a completed year, 1 when
// a key stopped it, leaving the pool as it was. A shown year is drawn, so
// its rounds go one after another on the calling thread; an unshown one
// draws nothing. A year that runs short of memory on threads of rounds is
// played again from its start on half of them, and at last one after
// another: only what that throws is thrown. A round that does not end on
// the random state its draws predict is a fault: the process aborts.
int oneyear(runstate &run, runlog &log, bool shown, executor &rounds);
// A year shown, one round after another: quibtty's and quibgfx's.
int oneyear(runstate &run, runlog &log);
// The month's order of the pool into world.playernumbers, as every month
// of a year starts.
void drawmonthorder(runstate &run);
void procreate(runstate &run, runlog &log);
void randompool(runstate &run);

}  // namespace quib
