// Time: the calendar clock for seeding, the clock that measures how long
// things take, and the pauses.
#pragma once

namespace quib {

long calendarseconds();
// Seconds from a fixed moment, never set back: the one clock for how long
// things take.
double monotonicseconds();
// Both pauses show the screen first and end early once a stop signal is
// pending: the run stops right after them anyway.
void pausems(long ms);
void sleepseconds(int s);
// A pause for a message that must be seen: the stop signal that ended
// the run does not cut it short, a second one does.
void holdseconds(int s);

// What a pause does with its idle moments, at least every idleslicems:
// show the screen and keep a window alive. The terminal just flushes.
extern void (*whileidle)();
const long idleslicems = 16;

}  // namespace quib
