// What the fast step's field layouts share: a snail as the round keeps it,
// a cell's bits, the move and look tables and a step's layers. Each layout
// (doubledfield.h, inplacefield.h, bandedfield.h) is a type with the same
// operations, listed below, which faststep.cpp's one step loop is written on.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/brainplan.h"
#include "core/movetab.h"
#include "core/settings.h"
#include "core/types.h"

namespace quib {

// A layout keeps the round's field in bytes of its own, p (a record of
// tables, then its cells, if any), planned and filled by its statics:
//   record               the tables, kept from round to round
//   bytes(cfg, world)    how many bytes it takes, the record's and cells'
//   plan(cfg, world, p)  the record's tables, when the field's shape is new
//   take(cfg, world, p)  the field into the layout; false (nothing
//                        changed) when a cell holds more than its food
//   give(cfg, world, p)  the field back into world.playfield
//   placeof(p, cfg, x, y), cellof(p, here): a snail's place (here) from
//                        its cell and back, in the layout's own form
//   snail                its snail record: a fastsnail, or one with more
//   placed(p, f)         the record's own parts, once its state is set
// Its object is the field as one day's steps see it, made from p and the
// run, and a step asks it:
//   ask(there)           for the cells of a snail ahead, before they are read
//   at(here)             the snail's cell, as a spot
//   sees(spot, f)        layer 1's index without its side: the block of
//                        nine cells around the snail, as its looks see them
//   food(spot)           the cell's food, 0 or 1
//   eat(spot, left, e)   the food left, e eaten
//   sides(base)          a snail's hunger as layers 1 and 2 read it (sidesof)
//   fed(base, e)         its base after the step
//   turn(f, turned)      the record's own parts after its turn
//   move(spot, here, turned): the place after the step
//   cell(here)           the cell of a place, as cellof
// A layout with a slow way (edged) has two more:
//   onedge(here)         whether the snail takes it
//   edgestep(f, random)  its whole step, the slow way

// A snail during the round. Its hunger is world.day - base before its step,
// so that a step that doesn't eat changes nothing.
struct fastsnail {
    const brainplan *plan;
    count base;
    int64_t here;    // its place: by the layout
    uint32_t eaten;  // cells eaten this round
    uint32_t state;  // below
};

// A snail's state: its emotions where layer 2's index reads them, and its
// heading minus two (the first of its five looks) where a layer 3 entry's
// turn adds to it, so that the entry added to the state's heading is the
// next state. Its readers mask what they read: the carry out of the
// heading, in the bit above it, is kept, since masking it off would cost
// the step an operation.
inline constexpr uint32_t stateemote0 = layerinput(0), stateemote1 = layerinput(4);
inline constexpr unsigned stateheadingshift = 5;
inline constexpr uint32_t stateheading = 7u << stateheadingshift;
static_assert(planmove == stateemote0 && plannextemote1 == stateemote1,
              "layer 3's next emotions sit where the state keeps them");
static_assert(planturnshift == stateheadingshift && planturn == stateheading,
              "layer 3's turn adds to the state's heading");
static_assert(((stateemote0 | stateemote1) & stateheading) == 0,
              "the heading's bits are clear of the emotions, so a turn carries into no emotion");
static_assert(((neuronbit(0) | neuronbit(1) | neuronbit(2)) & (stateemote0 | stateemote1)) == 0,
              "layer 2's index is t1..t3 or the emotions, without a carry");

constexpr uint32_t snailstate(bool emote0, bool emote1, int orient) {
    return (emote0 ? stateemote0 : 0) | (emote1 ? stateemote1 : 0) |
           uint32_t((orient + 6) & 7) << stateheadingshift;
}
constexpr int16_t headingof(uint32_t state) {
    return int16_t(((state >> stateheadingshift) + 2) & 7);
}

// A cell as the step reads it: its food in bit 0, and, where a layout
// keeps it there, its edge class (bit 0 column 0, bit 1 the last column,
// bit 2 row 0, bit 3 the last row) in the bits above.
inline constexpr uint8_t cellfood = 1;
inline constexpr unsigned edgeshift = 1;
inline constexpr uint8_t celledge = 15u << edgeshift;
static_assert((celledge & cellfood) == 0, "food and edge class share no bit");
constexpr uint8_t edgebits(unsigned edgeclass) { return uint8_t(edgeclass << edgeshift); }

// Whether every cell holds 0 or 1.
inline bool validfield(const uint8_t *cells, size_t n) {
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, cells + i, 8);
        any |= w;
    }
    for (; i < n; i++) any |= cells[i];
    return (any & ~(0x0101010101010101u * cellfood)) == 0;
}

inline unsigned edgeclass(const settings &cfg, int32_t x, int32_t y) {
    return unsigned(x == 0) | unsigned(x == cfg.xsize - 1) << 1 | unsigned(y == 0) << 2 |
           unsigned(y == cfg.ysize - 1) << 3;
}

// What a step adds to here, by the turned state's heading row and move bit
// with the cell's edge class between them.
inline constexpr unsigned moveentries = (stateheading | planmove | celledge) + 1;
static_assert((celledge & (stateheading | planmove)) == 0,
              "the edge class fits between the move and the heading");
constexpr size_t moveindex(uint32_t turned, size_t cell) {
    return (turned & (stateheading | planmove)) | (cell & celledge);
}

// What a coordinate becomes after a step of d on an edge of the given
// kind (low: at 0, high: at size - 1), as a difference.
inline int32_t wrapstep(int d, bool low, bool high, int32_t size) {
    if (d < 0) return low ? size - 1 : -1;
    if (d > 0) return high ? 1 - size : 1;
    return 0;
}

// A move table of cell indexes, round the field's edges by the edge class.
inline void planmoves(const settings &cfg, int32_t moves[moveentries]) {
    for (unsigned k = 0; k < moveentries; k++) moves[k] = 0;
    for (unsigned e = 0; e < 16; e++)
        for (int orient = 0; orient < 8; orient++) {
            const step m = movetab[orient];
            const int64_t dx = wrapstep(m.dx, e & 1, e & 2, cfg.xsize);
            const int64_t dy = wrapstep(m.dy, e & 4, e & 8, cfg.ysize);
            const size_t at = moveindex(snailstate(false, false, orient) | planmove, edgebits(e));
            moves[at] = int32_t(dx + dy * cfg.xsize);
        }
}

// The 3x3 block around a snail as nine bits: column k (0 left) of the
// three rows in bits 3 * (2 - k) .. 3 * (2 - k) + 2, the row above lowest.
constexpr unsigned blockbit(int dx, int dy) { return unsigned(3 * (1 - dx) + (1 + dy)); }
static_assert(blockbit(-1, -1) == 6 && blockbit(1, 1) == 2, "the left column highest");

// Layer 1's index without its side input for every heading and block: by
// the state's heading bits times 16 and the block, input k the cell the
// heading's look k sees.
struct looktable {
    uint8_t inputs[8 * 512];
};
constexpr looktable makelooks() {
    looktable t{};
    for (unsigned h = 0; h < 8; h++)
        for (unsigned block = 0; block < 512; block++) {
            unsigned in = 0;
            for (unsigned k = 0; k < 5; k++) {
                const step m = movetab[h + k];
                in |= (block >> blockbit(m.dx, m.dy) & 1) * layerinput(k);
            }
            t.inputs[h * 512 + block] = uint8_t(in);
        }
    return t;
}
// The layouts of blocks copy it into their records, for the step's one base.
inline constexpr looktable blocklooks = makelooks();
constexpr size_t lookindex(uint32_t heading, uint32_t block) {
    return size_t(heading) << 4 | block;
}
static_assert(lookindex(stateheading, 0x1FF) == sizeof(looktable) - 1,
              "the heading's bits times 16 and the block index the table");

// A day's bounds of a snail's base: hungry at or below hungry0 and
// hungry1, and the base of one that eats.
struct daybounds {
    count hungry0, hungry1, tomorrow;
};
inline daybounds dayboundsof(const settings &cfg, count day) {
    return {day - cfg.htresh0, day - cfg.htresh1 - 1, day + 1};
}

// A hunger at and past which both sides are what they stay: a round's
// snails start no hungrier (readyround).
inline count hungercap(const settings &cfg) {
    return std::max({count(0), count(cfg.htresh0), count(cfg.htresh1) + 1});
}
// A round's last day.
inline count roundlast(const settings &cfg) {
    return count(cfg.tijdfactor) * cfg.begindist * cfg.begindist;
}

// A snail's hunger as the layers read it: layer 1's side (0 or
// layerside, plus layer2side where the layout reads both from one table)
// and layer 2's (0 or layerside, 0 where layer 1's carries it).
struct hungersides {
    size_t layer1, layer2;
};
inline hungersides sidesof(const daybounds &day, count base) {
    return {layerside * size_t(base <= day.hungry0), layerside * size_t(base <= day.hungry1)};
}

// How many snails ahead a step asks for its block's cells: about as many
// steps as a read from memory takes.
enum { askahead = 16 };

// A step's layer 3 entry, and its cell's food and its place before it.
struct decided {
    size_t v, food;
    int64_t here;
};

// Layer 1 of a snail's plan: its entry, t1..t3 (and layer 2's side, where
// side has layer2side) where the joint table reads them. The side goes
// into the table's address, which is ready long before the looks are.
inline size_t layer1of(const uint8_t *b, size_t look1, size_t side) {
    return (b + brainplan::layer1 + side)[look1];
}
// Layers 2 and 3 of it: layer 3's entry. coffee is jointcoffee or 0, rnd
// jointmtv or 0, side layer 2's; all but layer 1's entry go into the
// address.
template <size_t coffee>
inline size_t layers23of(const uint8_t *b, size_t t, uint32_t state, size_t side, size_t rnd,
                         size_t food) {
    const size_t other =
        size_t(state & (stateemote0 | stateemote1)) + side + rnd + jointfood * food;
    return (b + brainplan::layers23 + coffee + other)[t];
}

}  // namespace quib
