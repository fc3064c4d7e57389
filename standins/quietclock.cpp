// A clock for benchmarks and fuzzers that never waits, and the stop test
// that only signals and the linked keyboard can trip.
#include "core/stoptest.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace quib {

int stoppressed() { return stopsignalled() || keyhit(); }
void (*whileidle)();
long calendarseconds() { return 0; }
double monotonicseconds() { return 0; }
void pausems(long) {}
void sleepseconds(int) {}
void holdseconds(int) {}

}  // namespace quib
