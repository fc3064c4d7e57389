// The calendar clock and the pauses. A pause shows the screen first and
// ends early once a stop signal is pending; one that holds a message ends
// only at a second.
#include "platform/clock.h"

#include <ctime>

#include "platform/console.h"
#include "platform/signals.h"

namespace quib {

void (*whileidle)() = consoleflush;

long calendarseconds() { return long(std::time(nullptr)); }

double monotonicseconds() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Idles for ms, or until `enough` stop signals have come.
static void idlefor(long ms, int enough) {
    const double end = monotonicseconds() + double(ms) / 1000;
    for (;;) {
        whileidle();
        if (stopsignals() >= enough) return;
        const long left = long((end - monotonicseconds()) * 1000);
        if (left <= 0) return;
        // Short slices keep a window responsive through a long pause.
        long slice = left < idleslicems ? left : idleslicems;
        struct timespec d = {slice / 1000, (slice % 1000) * 1000000L};
        nanosleep(&d, nullptr);
    }
}

void pausems(long ms) { idlefor(ms, 1); }
void sleepseconds(int s) { idlefor(long(s) * 1000, 1); }
void holdseconds(int s) { idlefor(long(s) * 1000, 2); }

}  // namespace quib
