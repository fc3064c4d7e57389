// The fast step's doubled layout: the round's own copy of the field twice
// over, then an edge byte a cell, for fields whose three bytes a cell stay
// in the caches and for snails that start side by side.
#pragma once
#include <cstring>
#include <new>

#include "core/fieldlayout.h"
#include "core/world.h"

namespace quib {

// What it buys (quibscalebench, nanoseconds a snail-step, medians of 3):
// a snail's five looks are five reads that never wrap, and its move one
// more, so that 80x30 takes 3.8 against 6.6 in place and 9.7 banded. Where
// snails start side by side, the others' wide reads wait on the byte or
// the word a neighbour just wrote: 1000x1000 -d1 takes 7.5 against 13.6 in
// place and 10.5 banded.
class doubledfield {
   public:
    // The five look offsets of a heading minus two, a row the size of the
    // heading's place in the state, so that the state's heading bits are
    // the row's byte offset.
    typedef int32_t viewrow[8];
    static_assert(sizeof(viewrow) == 1u << stateheadingshift, "a heading's row of views");

    // Then the field, its copy and the edge bytes. A snail's place is its
    // cell's byte counted from the record, so that the step reads its
    // cells with no displacement and the tables with small ones from the
    // one base.
    struct record {
        viewrow views[8];            // by the state's heading, as a byte offset
        int32_t moves[moveentries];  // by moveindex
    };

    static size_t bytes(const settings &, const worldstate &world) {
        return sizeof(record) + 3 * size_t(world.fieldsize);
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
            for (int j = 0; j < 5; j++) field.views[k][j] = world.seearray[k + j];
        planmoves(cfg, field.moves);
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
    static int64_t placeof(const uint8_t *, const settings &cfg, int32_t x, int32_t y) {
        return int64_t(sizeof(record)) + int64_t(y) * cfg.xsize + x;
    }
    static int32_t cellof(const uint8_t *, int64_t here) {
        return int32_t(here - int64_t(sizeof(record)));
    }

    // The day's bounds in registers: the step has them to spare here.
    doubledfield(uint8_t *p, const settings &cfg, const worldstate &world)
        : base(p), fieldsize(size_t(world.fieldsize)), day(dayboundsof(cfg, world.day)) {}

    struct spot {
        uint8_t *at;
        size_t edge;  // its edge byte, read with its writes
    };
    static constexpr bool edged = false;
    void ask(int64_t) const {}
    spot at(int64_t here) const { return {base + size_t(here), 0}; }
    size_t sees(const spot &s, uint32_t heading) const {
        const int32_t *const view = reinterpret_cast<const int32_t *>(
            reinterpret_cast<const char *>(tables().views) + heading);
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
    count hungry0() const { return day.hungry0; }
    count hungry1() const { return day.hungry1; }
    count fed(count hunger, size_t eats) const { return eats ? day.tomorrow : hunger; }
    // The edge byte is its class alone.
    int64_t move(const spot &s, int64_t here, uint32_t turned) const {
        return here + tables().moves[(turned & (stateheading | planmove)) | s.edge];
    }
    int32_t cell(int64_t here) const { return cellof(base, here); }

   private:
    const record &tables() const { return *reinterpret_cast<const record *>(base); }

    uint8_t *base;
    size_t fieldsize;
    daybounds day;
};

}  // namespace quib
