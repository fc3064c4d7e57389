// A 32-bit linear congruential generator; a draw is bits 16..30 of the state.
#include "core/random.h"

namespace quib {

static uint32_t state;

void seedrandom(uint16_t s) { state = s; }

int draw() {
    state = state * 22695477u + 1u;
    return (state >> 16) & 0x7FFF;
}

}  // namespace quib
