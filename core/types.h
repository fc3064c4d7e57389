// The records of the simulation: one snail of a round, one gene set, one
// pool member's result for a year. Counts that grow with the settings are
// 64-bit so that every setting the parser accepts runs without overflow.
#pragma once
#include <cstdint>

namespace quib {

typedef int16_t setting;  // every user setting fits in 16 bits
typedef int64_t count;    // days, scores, sums, positions

enum { genecount = 45 };

struct genom {
    int8_t table[genecount];  // each 0..99
};

struct quibstate {
    int16_t emote0;
    int16_t emote1;
    count hungercount;
    int16_t x;
    int16_t y;
    int16_t orient;  // heading 0..7, index into movetab
    genom *genes;
    count score;
    char looks;  // 'A' + playerno mod 26
    int32_t playerno;
};

struct ranking {
    count score;
    int32_t number;
};

}  // namespace quib
