// The page's clock: a pause hands the page its time. The page shows the
// picture, takes keys and ends the pause early once a key is waiting, since
// the run stops right after a pause anyway; a pause that holds a message
// lasts its time. The page's side is web/library.js.
#include <ctime>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/signals.h"

extern "C" void quibpagepause(double ms, int keyends);

namespace quib {

void (*whileidle)() = consoleflush;

long calendarseconds() { return long(std::time(nullptr)); }

double monotonicseconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

static void idlefor(long ms, int enough, bool keyends) {
    whileidle();
    if (stopsignals() >= enough || ms <= 0) return;
    quibpagepause(double(ms), keyends);
}

void pausems(long ms) { idlefor(ms, 1, true); }
void sleepseconds(int s) { idlefor(long(s) * 1000, 1, true); }
void holdseconds(int s) { idlefor(long(s) * 1000, 2, false); }

}  // namespace quib
