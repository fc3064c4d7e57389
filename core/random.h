// The run's one random source, a member of its record. The order of draws is part of the
// behaviour: a seeded run must repeat exactly. Inline, since the day loop
// draws once per snail step.
#pragma once
#include <cstdint>

namespace quib {

// A 32-bit linear congruential generator; a draw is bits 16..30 of the
// state. Tests read the state to compare two runs.
struct randomsource {
    uint32_t state = 0;
};

inline void seedrandom(randomsource &r, uint16_t s) { r.state = s; }

constexpr uint32_t randommultiplier = 22695477u, randomincrement = 1u;

inline uint32_t nextrandom(uint32_t s) { return s * randommultiplier + randomincrement; }
inline int drawnfrom(uint32_t s) { return int((s >> 16) & 0x7FFF); }

inline int draw(randomsource &r) {  // 0..32767
    r.state = nextrandom(r.state);
    return drawnfrom(r.state);
}

// Two draws in a row, the second computed from the same state as the
// first (two steps in one) so that neither waits for the other.
inline void drawtwo(randomsource &r, int &first, int &second) {
    const uint32_t s = r.state;
    const uint32_t twice = s * (randommultiplier * randommultiplier) +
                           (randommultiplier * randomincrement + randomincrement);
    r.state = twice;
    first = drawnfrom(nextrandom(s));
    second = drawnfrom(twice);
}

// n draws in one: the state after them is state * mul + add. The
// generator's step is affine modulo 2^32, so its powers are too, found by
// squaring in a few multiplications.
struct randomjump {
    uint32_t mul = 1, add = 0;
};

constexpr randomjump jumpof(uint64_t n) {
    randomjump j, step{randommultiplier, randomincrement};
    for (; n; n >>= 1) {
        // Powers of one map commute, so the order of the two is free.
        if (n & 1) j = {j.mul * step.mul, j.add * step.mul + step.add};
        step = {step.mul * step.mul, step.add * step.mul + step.add};
    }
    return j;
}

constexpr uint32_t jumped(uint32_t state, randomjump j) { return state * j.mul + j.add; }

// x % n for a draw x (0..32767) and 0 < n < 32768, by a multiply with n's
// reciprocal rounded up, exact over that range; a year reduces draws by the
// pool size and the mutation speed again and again.
struct drawmod {
    uint32_t n;
    uint64_t up;
    explicit drawmod(int32_t d) : n(uint32_t(d)), up(((uint64_t(1) << 32) + n - 1) / n) {}
    int of(int x) const {
        return int(uint32_t(x) - n * uint32_t((uint64_t(uint32_t(x)) * up) >> 32));
    }
};

}  // namespace quib
