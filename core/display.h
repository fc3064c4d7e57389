// The twelve operations through which the core draws. Each program links
// exactly one implementation; the core never reads anything back.
#pragma once
#include <cstdint>

namespace quib {

// Opens the display; called once by main before doit. Fills in scrxdimen
// and scrydimen when they are -1. Ends the program (status 1) when the
// screen can't be opened or can't hold the window.
void fieldinit();
// Closes the display, leaving the text cursor at column 1 of row 24; called
// at most once, first thing on the way out.
void fieldexit();
// Start of every round: the visible field shows food and nothing else.
void fieldclear();
// Called after every day and at the end of paintfield; a display that
// collects its drawing would show it here.
void fieldrefresh();
// A snail left cell (x, y); c is visitedfood or nofood.
void fieldupd(int16_t x, int16_t y, char c);
// A snail stands at (x, y); c is its look value (letter or heading).
void quibupd(int16_t x, int16_t y, int16_t c);
// The title line for year, month and offset, and the day label; once a round.
void fieldtitles();
// The current day after its label; every tenth day.
void fielddayupdate();
// The score table of a year: statbegin, statprint per member in rank
// order, stattotal with the average line, statend. Lines beyond the
// panel's room are dropped; s is only valid during the call.
void statbegin();
void statprint(const char *s);
void stattotal(const char *s);
void statend();

// Set while nothing drawn is seen: a program that shows only some years
// (quibrun records every Nth) sets it for the others. The display then
// returns at once from every operation but fieldinit and fieldexit, and
// the core may leave out the per-step fieldupd and quibupd altogether. It
// changes only between rounds.
extern bool drawoff;

}  // namespace quib
