// The graphics display's own state and set-up, beside the twelve operations
// of core/display.h: the screen's size, the title and score positions,
// the eight snail sprites and the pictures they are made from.
#pragma once
#include "core/world.h"

namespace quib {

extern int16_t LINES;             // largest y of the screen
extern int16_t COLS;              // largest x of the screen
extern int16_t statx;             // x of the score panel
extern int16_t staty;             // y of the next score line
extern int16_t daypos;            // x of the day number
extern block<uint8_t> images[8];  // sprite i faces 45 * i degrees clockwise from up
extern const char *const plaatjes[8];

// Opens the graphics screen or ends the program with the library's reason.
void opengraph();
// Builds the eight sprites from plaatjes in the strip at the top left.
void makeimages();

// Closes the display, "Out of memory!" on standard output, status 1.
[[noreturn]] void memfull();

}  // namespace quib
