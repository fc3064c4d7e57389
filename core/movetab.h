// The step of each heading, 0 left and then clockwise as displayed; listed
// twice so that a heading plus up to four needs no wrapping.
#pragma once
#include <cstdint>

namespace quib {

struct step {
    int16_t dx, dy;
};

inline constexpr step movetab[16] = {
    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
    {-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1},
};

}  // namespace quib
