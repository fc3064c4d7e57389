// Test doubles for the graphics display: a window that only counts (and
// can refuse to open), a keyboard without keys, and a clock and a terminal
// that record.
#pragma once
#include <string>
#include <vector>

#include "core/run.h"
#include "core/settings.h"
#include "evolution/report.h"

namespace quib {

// The run the graphics tests drive, its settings and world by their names.
extern runstate testrun;
extern settings &cfg;
extern worldstate &world;
extern runlog testlog;

// "open", "close", "gotoxy 1 24", "flush", "getch", "sleep 2", "pause 10".
extern std::vector<std::string> calls;
extern const char *windowrefusal;  // non-null: the window won't open, for this reason
extern long drawncount;            // drawing calls since the last reset

// Settings and look as given (quibgfx's profile), an empty world, the
// screen closed and black, records cleared.
void resetgfx(const settings &defaults, snaillook look);

}  // namespace quib
