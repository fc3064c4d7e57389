// One round of a month: snails on the start grid with random headings, a
// fresh field, then every snail steps once a day for N + 1 days.
#pragma once
#include "core/types.h"

namespace quib {

struct runstate;

void setupround(runstate &run);
void paintfield(runstate &run);
int playround(runstate &run);  // 1 when a key stopped the round, 0 when all days ran
// The draws from the random source that setupround and a round whose days
// all ran make together: a heading per snail, and with MTV one per snail
// a day. Fixed by the settings, so a round's start can be found ahead.
uint64_t rounddraws(const runstate &run);
// The same round stepped by movequib, the readable reference of the fast
// step that playround takes.
int playroundref(runstate &run);

}  // namespace quib
