// One line on standard error that is redrawn in place, for a program that
// shows its progress there.
#pragma once

namespace quib {

// True when standard error is a terminal; the line is drawn only then.
bool statusshown();
// Replaces the line with text (shorter than the terminal is wide).
void statusdraw(const char *text);
// Removes the line, leaving the cursor at the start of the empty row.
void statusclear();

}  // namespace quib
