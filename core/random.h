// The run's one random source. The order of draws is part of the
// behaviour: a seeded run must repeat exactly. Inline, since the day loop
// draws once per snail step.
#pragma once
#include <cstdint>

namespace quib {

// A 32-bit linear congruential generator; a draw is bits 16..30 of the
// state. Tests read the state to compare two runs.
extern uint32_t randomstate;

inline void seedrandom(uint16_t s) { randomstate = s; }

inline int draw() {  // 0..32767
    randomstate = randomstate * 22695477u + 1u;
    return int((randomstate >> 16) & 0x7FFF);
}

}  // namespace quib
