// The run's one random source. The order of draws is part of the
// behaviour: a seeded run must repeat exactly.
#pragma once
#include <cstdint>

namespace quib {

void seedrandom(uint16_t s);
int draw();   // 0..32767

}  // namespace quib
