// The calendar clock and the pauses. A pause shows the screen first and
// ends early when a stop signal arrives during it.
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/stopsignals.h"
#include <ctime>

void (*whileidle)() = consoleflush;

long calendarseconds() { return long(std::time(nullptr)); }

void pausems(long ms) {
    const int before = stopsignalled();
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
        if (!before && stopsignalled()) return;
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

void sleepseconds(int s) { pausems(long(s) * 1000); }
