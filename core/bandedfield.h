// The fast step's banded layout: a bit a cell, for fields of 2^24 cells and
// more, in bands of 64 rows: one word a column of a band, row y of the
// field in bit y % 64 of its band's words.
#pragma once
#include <new>

#include "core/fieldlayout.h"
#include "core/random.h"
#include "core/world.h"

namespace quib {

// What it buys (quibscalebench, nanoseconds a snail-step, medians of 3):
// an eighth of the in-place field's bytes, where those leave the caches
// too, so that 10000x10000 takes 6.7 against 10.9 in place and 44 doubled.
// The block around a snail is three reads of neighbouring words, and the
// word a snail writes is one that its neighbours in the row don't read, so
// that their steps wait on nobody's. It costs more work a step than in
// place: a snail's place takes unpacking, one on the edge of its band
// reads a row of its block from the next band, and one on an edge of the
// field is stepped the slow way (2000x2000: 4.5 against 4.3 in place).
class bandedfield {
   public:
    // The rows of a band: the bits of a word.
    enum { bandrows = 64 };

    // Then the bands' words, band after band.
    struct record {
        // Read from here every step, so that they take no register.
        daybounds day;
        // A snail at x, y takes the fast way when x - 1 and y - 1 are below
        // these, as unsigned numbers: when it is on no edge of the field.
        uint32_t xinner, yinner;
        int32_t xsize, ysize;
        looktable looks;  // here, not at file scope, for the one base
        // What a step off the field's edges adds to a place, by moveindex.
        int64_t bandmoves[moveentries];
    };
    static_assert(sizeof(record) % alignof(uint64_t) == 0, "the words after the record aligned");

    static size_t bytes(const settings &cfg, const worldstate &) {
        return sizeof(record) + bandcount(cfg.ysize) * size_t(cfg.xsize) * sizeof(uint64_t);
    }
    static void plan(const settings &cfg, const worldstate &, uint8_t *p) {
        record &field = *new (p) record;
        field.xinner = uint32_t(cfg.xsize - 2);
        field.yinner = uint32_t(cfg.ysize - 2);
        field.xsize = cfg.xsize;
        field.ysize = cfg.ysize;
        field.looks = blocklooks;
        // A step round the field's edges is the slow way's.
        for (int64_t &m : field.bandmoves) m = 0;
        for (const unsigned e : {0u, bandtop, bandbottom})
            for (int orient = 0; orient < 8; orient++) {
                const step m = movetab[orient];
                const int64_t band = e == bandtop && m.dy < 0      ? -cfg.xsize
                                     : e == bandbottom && m.dy > 0 ? cfg.xsize
                                                                   : 0;
                field.bandmoves[moveindex(snailstate(false, false, orient) | planmove,
                                          edgebits(e))] = bandedmove(m.dx, m.dy, m.dx + band);
            }
    }
    // The field's cells into the bands' words; a band's words stay in the
    // caches for its rows.
    static bool take(const settings &cfg, worldstate &world, uint8_t *p) {
        const uint8_t *const cells = world.playfield.get();
        if (!validfield(cells, size_t(world.fieldsize))) return false;
        const size_t xs = size_t(cfg.xsize);
        uint64_t *const words = wordsof(p);
        std::memset(words, 0, bandcount(cfg.ysize) * xs * sizeof(uint64_t));
        for (int32_t y = 0; y < cfg.ysize; y++) {
            uint64_t *const band = words + size_t(y / bandrows) * xs;
            const uint8_t *const row = cells + size_t(y) * xs;
            const unsigned k = unsigned(y % bandrows);
            for (size_t x = 0; x < xs; x++) band[x] |= uint64_t(row[x]) << k;
        }
        return true;
    }
    static void give(const settings &cfg, worldstate &world, const uint8_t *p) {
        const size_t xs = size_t(cfg.xsize);
        const uint64_t *const words = wordsof(p);
        uint8_t *const cells = world.playfield.get();
        for (int32_t y = 0; y < cfg.ysize; y++) {
            const uint64_t *const band = words + size_t(y / bandrows) * xs;
            uint8_t *const row = cells + size_t(y) * xs;
            const unsigned k = unsigned(y % bandrows);
            for (size_t x = 0; x < xs; x++) row[x] = uint8_t(band[x] >> k & cellfood);
        }
    }
    // A place: its word's index in the low 32 bits, then its y and x, 16
    // bits each, so that a step off the edges, which stays in its band,
    // adds the same to all three.
    static int64_t placeof(const uint8_t *, const settings &cfg, int32_t x, int32_t y) {
        return bandedplace(cfg.xsize, x, y);
    }
    // A snail is the plain record.
    using snail = fastsnail;
    static void placed(const uint8_t *, snail &) {}
    static int32_t cellof(const uint8_t *p, int64_t here) {
        return int32_t(yof(here)) * fields(p).xsize + int32_t(xof(here));
    }

    bandedfield(uint8_t *p, const settings &cfg, const worldstate &world)
        : field(fields(p)), xsize(cfg.xsize) {
        field.day = dayboundsof(cfg, world.day);
    }

    struct spot {
        uint64_t *word;
        uint64_t level;  // the word: its column of the band
        uint32_t bit;    // the snail's row in it
        size_t edge;     // the edge class of a step to the next band, or 0
    };
    // A snail on an edge of the field is stepped the slow way.
    static constexpr bool edged = true;
    // The words come from memory on a big field; the hardware sees the
    // snails' order too late.
    void ask([[maybe_unused]] int64_t there) const {
#if defined(__GNUC__) || defined(__clang__)
        const uint64_t *const next = words() + wordof(there);
        __builtin_prefetch(next - 1);
        __builtin_prefetch(next + 1);
#endif
    }
    bool onedge(int64_t here) const {
        return xof(here) - 1 >= field.xinner || yof(here) - 1 >= field.yinner;
    }
    spot at(int64_t here) const {
        uint64_t *const word = words() + wordof(here);
        return {word, word[0], yof(here) % bandrows, 0};
    }
    // One on the edge of its band reads a row of its block from the next
    // band, and steps there by a move table of its own.
    size_t sees(spot &s, const snail &f) const {
        const uint32_t heading = f.state & stateheading;
        uint32_t block;
        if (s.bit - 1 < bandrows - 2) {
            block = columnsblock(s.word[-1], s.level, s.word[1], s.bit - 1);
        } else {
            block = bandedgeblock(s.word, s.bit, xsize);
            s.edge = edgebits(s.bit == 0 ? bandtop : bandbottom);
        }
        return field.looks.inputs[lookindex(heading, block)];
    }
    static size_t food(const spot &s) { return s.level >> s.bit & cellfood; }
    static void eat(const spot &s, size_t, size_t eats) {
        s.word[0] = s.level ^ uint64_t(eats) << s.bit;
    }
    hungersides sides(count base) const { return sidesof(field.day, base); }
    // A select by mask: the compiler would branch on a select of a value
    // read from memory, and eating is unpredictable.
    count fed(count hunger, size_t eats) const {
        return hunger ^ ((hunger ^ field.day.tomorrow) & -count(eats));
    }
    int64_t move(const spot &s, int64_t here, uint32_t turned) const {
        return here + field.bandmoves[moveindex(turned, s.edge)];
    }
    static void turn(snail &, uint32_t) {}
    int32_t cell(int64_t here) const { return int32_t(yof(here)) * xsize + int32_t(xof(here)); }
    // The slow way's step: its looks by their index on the ring of cells,
    // as a snail looks, and its move round the edges.
    template <bool mtv, size_t coffee>
    decided edgestep(fastsnail &f, uint32_t &random) const {
        const int64_t here = f.here;
        const uint64_t e = slowstep<mtv, coffee>(field, f, random);
        if (mtv) random = uint32_t(e);
        return {size_t(e >> 32 & 0xFF), size_t(e >> 40), here};
    }

   private:
    static constexpr unsigned placey = 32, placex = 48;
    static constexpr int64_t bandedmove(int64_t dx, int64_t dy, int64_t words) {
        return words + dy * (int64_t(1) << placey) + dx * (int64_t(1) << placex);
    }
    // The edge classes of a step off the field's edges: a snail in the first
    // row of its band or the last, whose step up or down is to another band.
    static constexpr unsigned bandtop = 4, bandbottom = 8;
    static constexpr uint32_t wordof(int64_t here) { return uint32_t(uint64_t(here)); }
    static constexpr uint32_t yof(int64_t here) {
        return uint32_t(uint64_t(here) >> placey) & 0xFFFF;
    }
    static constexpr uint32_t xof(int64_t here) { return uint32_t(uint64_t(here) >> placex); }
    static int64_t bandedplace(int32_t xsize, int32_t x, int32_t y) {
        const uint64_t word = uint64_t(y / bandrows) * uint64_t(xsize) + uint64_t(x);
        return int64_t(word | uint64_t(y) << placey | uint64_t(x) << placex);
    }
    static size_t bandcount(int32_t ysize) { return (size_t(ysize) + bandrows - 1) / bandrows; }

    static record &fields(uint8_t *p) { return *reinterpret_cast<record *>(p); }
    static const record &fields(const uint8_t *p) { return *reinterpret_cast<const record *>(p); }
    static uint64_t *wordsof(uint8_t *p) {
        return reinterpret_cast<uint64_t *>(p + sizeof(record));
    }
    static const uint64_t *wordsof(const uint8_t *p) {
        return reinterpret_cast<const uint64_t *>(p + sizeof(record));
    }
    uint64_t *words() const { return wordsof(reinterpret_cast<uint8_t *>(&field)); }

    // The block from the words of the three columns around a snail, whose
    // row above is bit above of each.
    static uint32_t columnsblock(uint64_t left, uint64_t level, uint64_t right, unsigned above) {
        return uint32_t((left >> above & 7) << 6 | (level >> above & 7) << 3 |
                        (right >> above & 7));
    }
    static_assert(blockbit(-1, -1) == 6 && blockbit(0, -1) == 3 && blockbit(1, -1) == 0,
                  "a column's three rows side by side, as columnsblock puts them");

    // The block of a snail in the first row of its band or the last, off the
    // field's edges: a row of the block from the band's neighbour. One step
    // in 32 or so: a call keeps it out of the loop's registers.
    [[gnu::noinline]] static uint32_t bandedgeblock(const uint64_t *word, uint32_t bit,
                                                    int32_t xsize) {
        uint32_t block = 0;
        for (int dx = -1; dx <= 1; dx++) {
            const uint64_t column = bit == 0
                                        ? word[dx - xsize] >> (bandrows - 1) | (word[dx] & 3) << 1
                                        : word[dx] >> (bandrows - 2) | (word[dx + xsize] & 1) << 2;
            block |= uint32_t(column) << blockbit(dx, -1);
        }
        return block;
    }

    // Its random state after, its layer 3 entry and its cell's food before,
    // in bits 0, 32 and 40.
    template <bool mtv, size_t coffee>
    [[gnu::noinline, gnu::cold]] static uint64_t slowstep(record &field, fastsnail &f,
                                                          uint32_t random) {
        const int64_t xs = field.xsize, ys = field.ysize, fs = xs * ys;
        const int64_t here = f.here;
        const int32_t x = int32_t(xof(here)), y = int32_t(yof(here));
        uint64_t *const words = wordsof(reinterpret_cast<uint8_t *>(&field));
        uint32_t block = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int64_t i = ((y * xs + x + dy * xs + dx) % fs + fs) % fs;
                const int64_t cx = i % xs, cy = i / xs;
                const uint64_t word = words[size_t(cy / bandrows) * size_t(xs) + size_t(cx)];
                block |= uint32_t(word >> (cy % bandrows) & cellfood) << blockbit(dx, dy);
            }
        const uint32_t state = f.state, heading = state & stateheading;
        size_t rnd = 0;
        if (mtv) {
            random = nextrandom(random);
            rnd = size_t(drawnfrom(random) & 1) * jointmtv;
        }
        const size_t food = block >> blockbit(0, 0) & cellfood;
        const count hunger = f.base;
        const uint8_t *const b = f.plan->tables;
        const hungersides hungry = sidesof(field.day, hunger);
        const size_t t = layer1of(b, field.looks.inputs[lookindex(heading, block)], hungry.layer1);
        const size_t v = layers23of<coffee>(b, t, state, hungry.layer2, rnd, food);
        const size_t eats = food - (food & v);
        words[wordof(here)] ^= uint64_t(eats) << (y % bandrows);
        f.base = eats ? field.day.tomorrow : hunger;
        f.eaten += uint32_t(eats);
        const uint32_t turned = heading + uint32_t(v);
        f.state = turned;
        if (v & planmove) {
            const step m = movetab[headingof(turned)];
            f.here = bandedplace(int32_t(xs), int32_t((x + m.dx + xs) % xs),
                                 int32_t((y + m.dy + ys) % ys));
        }
        return uint64_t(random) | uint64_t(v) << 32 | uint64_t(food) << 40;
    }

    record &field;
    int32_t xsize;
};

}  // namespace quib
