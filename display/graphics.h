// The graphics display's own state and set-up, beside the operations of
// core/display.h: the screen's size, the title and score positions, the
// eight snail sprites and the pictures they are made from.
#pragma once
#include "core/failure.h"
#include "core/world.h"

namespace quib {

struct runstate;

// The display's part of the run, from fieldinit on.
struct screenstate {
    int16_t LINES = 0;         // largest y of the screen
    int16_t COLS = 0;          // largest x of the screen
    int16_t statx = 0;         // x of the score panel
    int16_t staty = 0;         // y of the next score line
    int16_t daypos = 0;        // x of the day number
    bool dayshown = false;     // the round has drawn its first day count
    block<uint8_t> images[8];  // sprite i faces 45 * i degrees clockwise from up
};

extern const char *const plaatjes[8];

// Opens the graphics screen into the run's screen state; refused with the
// library's reason and a prompt for the key that ends the program.
failure opengraph(runstate &run);
// Builds the eight sprites from plaatjes in the strip at the top left.
failure makeimages(runstate &run);

}  // namespace quib
