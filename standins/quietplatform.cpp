// The keyboard, clock and stop test for benchmarks and fuzzers: never a
// key, never a wait.
#include "platform/clock.h"
#include "core/stoptest.h"
#include "platform/keyboard.h"
#include "platform/signals.h"

namespace quib {

int keyhit() { return 0; }
int stoppressed() { return stopsignalled() || keyhit(); }
void (*whileidle)();
long calendarseconds() { return 0; }
void pausems(long) {}
void sleepseconds(int) {}
void holdseconds(int) {}

}  // namespace quib
