// The run's one random source. The order of draws is part of the
// behaviour: a seeded run must repeat exactly.
#pragma once
#include <cstdint>

void seedrandom(uint16_t s);
int draw();   // 0..32767
