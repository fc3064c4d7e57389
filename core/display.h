// The operations through which the core draws. Each program links
// exactly one implementation; the core reads nothing back. A year its
// program does not show (world.seen) makes none of them. Every operation
// gets the run it draws.
#pragma once
#include <cstdint>

#include "core/failure.h"
#include "core/types.h"

namespace quib {

struct runstate;

// What a display keeps between its operations (positions, pictures), of a
// type each display defines for itself; made by fieldinit, held by the
// run in screen and given back through freescreen.
struct screenstate;
void freescreen(screenstate *s);
class screenholder {
   public:
    screenholder() = default;
    screenholder(const screenholder &) = delete;
    screenholder &operator=(const screenholder &) = delete;
    ~screenholder() { reset(nullptr); }
    void reset(screenstate *s) {
        if (p && p != s) freescreen(p);
        p = s;
    }
    screenstate *get() const { return p; }

   private:
    screenstate *p = nullptr;
};

// Opens the display; called once by main before doit. Fills in scrxdimen
// and scrydimen when they are -1. Refused when the screen can't be opened
// or can't hold the window, the display closed again; nomemory leaves it
// to the program's end for a shortage, which closes it.
failure fieldinit(runstate &run);
// Closes the display, leaving the text cursor at column 1 of row 24; called
// at most once, first thing on the way out.
void fieldexit(runstate &run);
// Start of every round: the visible field shows food and nothing else.
void fieldclear(runstate &run);
// Called after every day and at the end of paintfield; a display that
// collects its drawing would show it here.
void fieldrefresh(runstate &run);
// A snail left cell (x, y); c is visitedfood or nofood.
void fieldupd(runstate &run, int16_t x, int16_t y, char c);
// A snail stands at (x, y); c is its look value (letter or heading).
void quibupd(runstate &run, int16_t x, int16_t y, int16_t c);
// The title line for year, month and offset, and the day label; once a round.
void fieldtitles(runstate &run);
// The current day after its label; every tenth day.
void fielddayupdate(runstate &run);
// The score table of a year: statbegin, statprint per member in rank
// order, stattotal with the average line, statend. Lines beyond the
// panel's room are dropped; s is only valid during the call.
void statbegin(runstate &run);
void statprint(runstate &run, const char *s);
void stattotal(runstate &run, const char *s);
void statend(runstate &run);

}  // namespace quib
