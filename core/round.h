// One round of a month: snails on the start grid with random headings, a
// fresh field, then every snail steps once a day for N + 1 days.
#pragma once
#include "core/types.h"

namespace quib {

void setupround();
void paintfield();
int playround();  // 1 when a key stopped the round, 0 when all days ran
// The same round stepped by movequib, the readable reference of the fast
// step that playround takes.
int playroundref();

}  // namespace quib
