// The fast step's in-place layout: world.playfield itself, a byte a cell,
// for fields of 2^18 cells to 2^24, its edge and rim cells marked for the
// round.
#pragma once
#include <algorithm>
#include <new>

#include "core/fieldlayout.h"
#include "core/world.h"

namespace quib {

// What it buys (quibscalebench, nanoseconds a snail-step, medians of 3):
// no copy, and a byte a cell where the doubled field's three leave the
// caches, so that 2000x2000 takes 4.3 in 10 MB against 5.6 in 21 MB
// doubled, 1000x1000 4.3 against 5.4. The block around a snail is three
// reads of its rows, asked for sixteen snails ahead.
class inplacefield {
   public:
    // Above a cell's food and edge class, whether its block's reads would
    // leave the field (the first row and the last, and a cell or two more),
    // so that the step takes the slow way round the ring. Only those cells
    // and the edges have more than their food, so a round marks them alone.
    static constexpr uint8_t cellrim = 1u << 5;
    static_assert((celledge & cellrim) == 0 && cellrim > celledge,
                  "edge class and rim share no bit");

    // A snail's place is its cell's address.
    struct record {
        int32_t moves[moveentries];  // by moveindex
        // Read from here every step, so that they take no register.
        daybounds day;
        // The field, for the slow way round its rim.
        const uint8_t *playfield;
        int32_t xsize, fieldsize;
        looktable looks;  // here, not at file scope, for the one base
    };

    static size_t bytes(const settings &, const worldstate &) { return sizeof(record); }
    static void plan(const settings &cfg, const worldstate &world, uint8_t *p) {
        record &field = *new (p) record;
        planmoves(cfg, field.moves);
        field.xsize = cfg.xsize;
        field.fieldsize = world.fieldsize;
        field.looks = blocklooks;
    }
    // The marks last: from here on nothing fails, and the round ends in
    // give.
    static bool take(const settings &cfg, worldstate &world, uint8_t *p) {
        if (!validfield(world.playfield.get(), size_t(world.fieldsize))) return false;
        fields(p).playfield = world.playfield.get();
        markfield(cfg, world, true);
        return true;
    }
    static void give(const settings &cfg, worldstate &world, const uint8_t *) {
        markfield(cfg, world, false);
    }
    static int64_t placeof(const uint8_t *p, const settings &cfg, int32_t x, int32_t y) {
        return reinterpret_cast<intptr_t>(fields(p).playfield) + int64_t(y) * cfg.xsize + x;
    }
    // A snail is the plain record.
    using snail = fastsnail;
    static void placed(const uint8_t *, snail &) {}
    static int32_t cellof(const uint8_t *p, int64_t here) {
        return int32_t(here - reinterpret_cast<intptr_t>(fields(p).playfield));
    }

    inplacefield(uint8_t *p, const settings &cfg, const worldstate &world)
        : field(fields(p)),
          rowstep(size_t(cfg.xsize)),
          origin(reinterpret_cast<intptr_t>(field.playfield)) {
        field.day = dayboundsof(cfg, world.day);
    }

    struct spot {
        uint8_t *at;
        size_t cell;  // its byte: food, edge class and rim
    };
    static constexpr bool edged = false;
    // On a big field the rows come from memory; the hardware sees three
    // streams too late.
    void ask([[maybe_unused]] int64_t there) const {
#if defined(__GNUC__) || defined(__clang__)
        const uintptr_t next = uintptr_t(there) - rowstep - 1;
        __builtin_prefetch(reinterpret_cast<const void *>(next));
        __builtin_prefetch(reinterpret_cast<const void *>(next + rowstep));
        __builtin_prefetch(reinterpret_cast<const void *>(next + 2 * rowstep));
#endif
    }
    static spot at(int64_t here) { return {reinterpret_cast<uint8_t *>(here), 0}; }
    // The rows above, level and below, each read from the column left of
    // the snail's; round the rim the slow way.
    size_t sees(const spot &s, const snail &f) const {
        const uint32_t heading = f.state & stateheading;
        uint32_t block;
        if (s.at[0] & cellrim) {
            block = rimblock(field, s.at);
        } else {
            const uint8_t *const corner = s.at - rowstep - 1;
            block =
                rowsblock(load32(corner), load32(corner + rowstep), load32(corner + 2 * rowstep));
        }
        return field.looks.inputs[lookindex(heading, block)];
    }
    static size_t food(spot &s) {
        s.cell = s.at[0];
        return s.cell & cellfood;
    }
    static void eat(spot &s, size_t, size_t eats) { s.at[0] = uint8_t(s.cell - eats); }
    hungersides sides(count base) const { return sidesof(field.day, base); }
    // A select by mask: the compiler would branch on a select of a value
    // read from memory, and eating is unpredictable.
    count fed(count hunger, size_t eats) const {
        return hunger ^ ((hunger ^ field.day.tomorrow) & -count(eats));
    }
    int64_t move(const spot &s, int64_t here, uint32_t turned) const {
        return here + field.moves[moveindex(turned, s.cell)];
    }
    static void turn(snail &, uint32_t) {}
    int32_t cell(int64_t here) const { return int32_t(here - origin); }

   private:
    static record &fields(uint8_t *p) { return *reinterpret_cast<record *>(p); }
    static const record &fields(const uint8_t *p) { return *reinterpret_cast<const record *>(p); }

    // The block from the three rows around a snail, four cells each from
    // the cell left of it: their food bits gathered to a byte a column,
    // then the columns side by side by one multiplication, whose partial
    // products share no bit.
    static uint32_t rowsblock(uint32_t above, uint32_t level, uint32_t below) {
        const uint32_t food = 0x010101u * cellfood;
        const uint32_t columns = (above & food) | (level & food) << 1 | (below & food) << 2;
        return (columns * (1u + (1u << 11) + (1u << 22))) >> 16 & 0x1FF;
    }
    static uint32_t load32(const uint8_t *p) {
        uint32_t w;
        std::memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap32(w);
#endif
        return w;
    }

    // The block of the cell at at the slow way: each of its nine cells by
    // its index on the ring.
    [[gnu::noinline, gnu::cold]] static uint32_t rimblock(const record &field, const uint8_t *at) {
        const int64_t i = at - field.playfield, xs = field.xsize, fs = field.fieldsize;
        uint32_t block = 0;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int64_t j = ((i + dy * xs + dx) % fs + fs) % fs;
                block |= uint32_t(field.playfield[j] & cellfood) << blockbit(dx, dy);
            }
        return block;
    }

    // The edge and rim cells get their marks for the round (on) or lose
    // them (off). The rim: the cells whose rows, read four bytes from the
    // column left of theirs, would start before the field or end past it.
    static void markfield(const settings &cfg, worldstate &world, bool on) {
        uint8_t *const cells = world.playfield.get();
        const int32_t xs = cfg.xsize, ys = cfg.ysize, fs = world.fieldsize;
        auto mark = [&](int32_t x, int32_t y) {
            const int32_t i = y * xs + x;
            const bool rim = i <= xs || i >= fs - xs - 2;
            cells[i] = on ? uint8_t(cells[i] | edgebits(edgeclass(cfg, x, y)) | (rim ? cellrim : 0))
                          : uint8_t(cells[i] & cellfood);
        };
        for (int32_t x = 0; x < xs; x++) {
            mark(x, 0);
            mark(x, ys - 1);
        }
        for (int32_t y = 1; y < ys - 1; y++) {
            mark(0, y);
            mark(xs - 1, y);
        }
        // The rim's cells off the edges: (1..xs - 2, 1) and (1..xs - 2, ys - 2)
        // at most, by the cells' index.
        const int32_t ends[2][2] = {{0, std::min(fs - 1, xs)}, {std::max(0, fs - xs - 2), fs - 1}};
        for (const auto &e : ends)
            for (int32_t i = e[0]; i <= e[1]; i++) mark(i % xs, i / xs);
    }

    record &field;
    size_t rowstep;
    intptr_t origin;
};

}  // namespace quib
