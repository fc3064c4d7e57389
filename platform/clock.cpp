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

// Idles for ms, or until `enough` stop signals have come.
static void idlefor(long ms, int enough) {
    struct timespec end;
    clock_gettime(CLOCK_MONOTONIC, &end);
    end.tv_sec += ms / 1000;
    end.tv_nsec += (ms % 1000) * 1000000L;
    if (end.tv_nsec >= 1000000000L) {
        end.tv_sec++;
        end.tv_nsec -= 1000000000L;
    }
    for (;;) {
        whileidle();
        if (stopsignals() >= enough) return;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long left = (end.tv_sec - now.tv_sec) * 1000L + (end.tv_nsec - now.tv_nsec) / 1000000L;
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
