// The fast step's doubled layout: the round's own copy of the field twice
// over, then an edge byte a cell, for fields whose three bytes a cell stay
// in the caches and for snails that start side by side.
#pragma once
#include <cstring>
#include <new>

#include "core/fieldlayout.h"
#include "core/world.h"

namespace quib {

// Rounds of up to this many days read their hunger table uncapped.
inline constexpr count spanneddays = count(1) << 16;

// What it buys (quibscalebench, nanoseconds a snail-step, medians of 3):
// a snail's five looks are five reads that never wrap, and its move one
// more, so that 80x30 takes 3.1 against 6.1 in place and 9.2 banded. Where
// snails start side by side, the others' wide reads wait on the byte or
// the word a neighbour just wrote: 1000x1000 -d1 takes 6.6 against 11.7 in
// place and 8.5 banded.
// Its hunger table spans every hunger of a round of at most spanneddays
// days, so that the step reads it by the base alone; a longer round's
// (capped) spans hungercap and reads it by the base capped.
template <bool capped>
class doubledform {
   public:
    // The five look offsets of a heading minus two, a row the size of the
    // heading's place in the state, so that the state's heading bits are
    // the row's byte offset.
    struct viewrow {
        int32_t at[8];
    };
    static_assert(sizeof(viewrow) == 1u << stateheadingshift, "a heading's row of views");

    // Then the field, its copy, the edge bytes and the hunger table. A
    // snail's place is its cell's address, so that the step reads its cells
    // with no displacement.
    struct record {
        viewrow views[8];            // by the state's heading, as a byte offset
        int32_t moves[moveentries];  // by moveindex
        // The hunger table's highest hunger.
        count top;
    };

    // A snail keeps its heading's views, so that its looks wait on no
    // read of its state: 64 bytes a snail, against 32 in the other layouts.
    struct snail : fastsnail {
        viewrow views;
    };

    static size_t bytes(const settings &cfg, const worldstate &world) {
        return sizeof(record) + 3 * size_t(world.fieldsize) + size_t(topof(cfg) + 1);
    }
    // Any looks, the usual ones or not: the views are the world's.
    static void plan(const settings &cfg, const worldstate &world, uint8_t *p) {
        record &field = *new (p) record;
        uint8_t *const edge = p + sizeof(record) + 2 * size_t(world.fieldsize);
        for (int32_t y = 0; y < cfg.ysize; y++)
            for (int32_t x = 0; x < cfg.xsize; x++)
                edge[y * cfg.xsize + x] = edgebits(edgeclass(cfg, x, y));
        std::memset(field.views, 0, sizeof field.views);
        for (int k = 0; k < 8; k++)
            for (int j = 0; j < 5; j++) field.views[k].at[j] = world.seearray[k + j];
        planmoves(cfg, field.moves);
        // Both sides (layerside, layer2side) in one byte for each hunger,
        // the highest first, so that a day reads them by a snail's base.
        field.top = topof(cfg);
        uint8_t *const hunger = p + sizeof(record) + 3 * size_t(world.fieldsize);
        for (count j = 0; j <= field.top; j++) {
            const count h = field.top - j;
            hunger[j] =
                uint8_t((h >= cfg.htresh0 ? layerside : 0) + (h > cfg.htresh1 ? layer2side : 0));
        }
    }
    static bool take(const settings &, worldstate &world, uint8_t *p) {
        const size_t n = size_t(world.fieldsize);
        const uint8_t *const from = world.playfield.get();
        if (!validfield(from, n)) return false;
        std::memcpy(p + sizeof(record), from, n);
        std::memcpy(p + sizeof(record) + n, from, n);
        return true;
    }
    static void give(const settings &, worldstate &world, const uint8_t *p) {
        std::memcpy(world.playfield.get(), p + sizeof(record), size_t(world.fieldsize));
    }
    static int64_t placeof(const uint8_t *p, const settings &cfg, int32_t x, int32_t y) {
        return cellsof(p) + int64_t(y) * cfg.xsize + x;
    }
    static int32_t cellof(const uint8_t *p, int64_t here) { return int32_t(here - cellsof(p)); }
    static void placed(const uint8_t *p, snail &f) {
        f.views = viewsof(reinterpret_cast<const record *>(p)->views, f.state);
    }

    // The day's bounds in registers: the step has them to spare here.
    doubledform(uint8_t *p, const settings &, const worldstate &world)
        : base(p),
          origin(cellsof(p)),
          fieldsize(size_t(world.fieldsize)),
          tomorrow(world.day + 1),
          lowest(world.day - tables().top),
          hungerat(origin + int64_t(3 * fieldsize) + (tables().top - world.day)) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
        // One register for the day's table: split in two parts, the
        // compiler keeps one of them on the stack, a load more a step.
        asm("" : "+r"(hungerat));
#endif
    }

    struct spot {
        uint8_t *at;
        size_t edge;  // its edge byte, read with its writes
    };
    static constexpr bool edged = false;
    void ask(int64_t) const {}
    static spot at(int64_t here) { return {reinterpret_cast<uint8_t *>(here), 0}; }
    static size_t sees(const spot &s, const snail &f) {
        const int32_t *const view = f.views.at;
        const uint8_t *const at = s.at;
        // Inputs 0..4 summed as a tree.
        const size_t lo = size_t(at[view[0]]) + 2 * size_t(at[view[1]]);
        const size_t mid = size_t(at[view[2]]) + 2 * size_t(at[view[3]]);
        return lo + 4 * mid + 16 * size_t(at[view[4]]);
    }
    // A cell is its food alone.
    static size_t food(const spot &s) { return s.at[0]; }
    void eat(spot &s, size_t left, size_t) const {
        s.at[0] = uint8_t(left);
        s.at[fieldsize] = uint8_t(left);
        s.edge = s.at[2 * fieldsize];
    }
    // By the hunger table: the entry for hunger day - base is at base from
    // the day's own start. A round's bases start at most hungercap
    // below 0 (readyround), so that a round of spanneddays days stays in
    // the table; a longer one caps the base where hunger stops mattering.
    // Both sides from one byte: layer 1's entry carries layer 2's.
    hungersides sides(count at) const {
        const count from = capped && at < lowest ? lowest : at;
        return {*reinterpret_cast<const uint8_t *>(intptr_t(hungerat + from)), 0};
    }
    count fed(count hunger, size_t eats) const { return eats ? tomorrow : hunger; }
    // The edge byte is its class alone.
    int64_t move(const spot &s, int64_t here, uint32_t turned) const {
        return here + tables().moves[(turned & (stateheading | planmove)) | s.edge];
    }
    // Its new heading's views, for its next step.
    void turn(snail &f, uint32_t turned) const { f.views = viewsof(tables().views, turned); }
    int32_t cell(int64_t here) const { return int32_t(here - origin); }

   private:
    const record &tables() const { return *reinterpret_cast<const record *>(base); }
    static int64_t cellsof(const uint8_t *p) {
        return reinterpret_cast<intptr_t>(p + sizeof(record));
    }
    static viewrow viewsof(const viewrow *views, uint32_t state) {
        viewrow row;
        std::memcpy(&row, reinterpret_cast<const char *>(views) + (state & stateheading),
                    sizeof row);
        return row;
    }

    static count topof(const settings &cfg) {
        return capped ? hungercap(cfg) : hungercap(cfg) + roundlast(cfg);
    }

    uint8_t *base;
    int64_t origin;
    size_t fieldsize;
    count tomorrow, lowest;
    int64_t hungerat;
};

using doubledfield = doubledform<false>;
using longdoubledfield = doubledform<true>;

}  // namespace quib
