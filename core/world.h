// The world of one run: gene pool, scores, the month's order, the snails
// and the field, allocated once by initvars and reused by every round.
#pragma once
#include "core/types.h"

extern genom *genepool;
extern ranking *genescore;
extern int32_t *playernumbers;
extern quibstate *players;
extern uint8_t *playfield;       // 1 food, 0 eaten; cell (x, y) at y*xsize+x

extern int32_t numplayers;       // snails per round
extern int32_t numrow;           // snails per row of the starting grid
extern int32_t fieldsize;        // xsize * ysize, at most 32767 * 32767

extern count year;               // completed years of this run
extern count month;
extern count offset;             // position in the month's order of snail 0
extern count day;                // day of the current round, from 0

void initvars();
