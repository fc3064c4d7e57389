// The world of one run: gene pool, scores, the month's order, the snails
// and the field, allocated by initvars and reused by every round, and the
// counters of the year, month, round and day.
#pragma once
#include <cstdlib>

#include "core/types.h"

namespace quib {

// An array from calloc that frees itself when replaced, and otherwise
// reads as the plain pointer it holds.
template <class T>
class block {
   public:
    block() = default;
    block(const block &) = delete;
    block &operator=(const block &) = delete;
    block(block &&b) noexcept : p(b.p) { b.p = nullptr; }
    block &operator=(block &&b) noexcept {
        reset(b.p);
        b.p = nullptr;
        return *this;
    }
    ~block() { std::free(p); }
    void reset(T *q) {
        if (q != p) std::free(p);
        p = q;
    }
    T *get() const { return p; }
    operator T *() const { return p; }

   private:
    T *p = nullptr;
};

struct worldstate {
    block<genom> genepool;
    block<ranking> genescore;
    block<int32_t> playernumbers;  // the month's order of pool members
    block<quibstate> players;
    block<uint8_t> playfield;  // 1 food, 0 eaten; cell (x, y) at y*xsize+x

    int32_t numplayers = 0;     // snails per round
    int32_t numrow = 0;         // snails per row of the starting grid
    int32_t fieldsize = 0;      // xsize * ysize, at most 32767 * 32767
    int32_t seearray[16] = {};  // cell-index offset of each movetab entry

    count year = 0;  // completed years of this run
    count month = 0;
    count offset = 0;  // position in the month's order of snail 0
    count day = 0;     // day of the current round, from 0
    // Whether the year is shown, as its program tells oneyear: the rounds
    // and score table of a year not shown draw nothing.
    bool seen = true;
};

}  // namespace quib
