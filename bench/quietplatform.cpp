// The keyboard and clock for benchmarks: never a key, never a wait.
#include "platform/clock.h"
#include "platform/keyboard.h"

int keyhit() { return 0; }
void (*whileidle)();
long calendarseconds() { return 0; }
void pausems(long) {}
void sleepseconds(int) {}
void holdseconds(int) {}
