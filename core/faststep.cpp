// The fast step, on the members' plans (brainplan). During the round each
// snail lives in a compact record, and the field in a copy laid out for the
// step (see layout). Everything with an outside effect (the field, the MTV
// draw, the display calls) happens in movequib's order and with its values.
#include "core/faststep.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/brain.h"
#include "core/brainplan.h"
#include "core/display.h"
#include "core/movetab.h"
#include "core/run.h"

namespace quib {

namespace {

// A snail during the round. Its hunger is world.day - base before its step,
// so that a step that doesn't eat changes nothing.
struct fastsnail {
    const brainplan *plan;
    count base;
    int64_t here;    // its place: see placeof
    uint32_t eaten;  // cells eaten this round
    uint32_t state;  // below
};

// A snail's state: its emotions where layer 2's index reads them, and its
// heading minus two (the first of its five looks) where a layer 3 entry's
// turn adds to it, so that the entry added to the state's heading is the
// next state.
inline constexpr uint32_t stateemote0 = layerinput(0), stateemote1 = layerinput(4);
inline constexpr unsigned stateheadingshift = 5;
inline constexpr uint32_t stateheading = 7u << stateheadingshift;
inline constexpr uint32_t statekept = stateemote0 | stateemote1 | stateheading;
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

// A cell as the step reads it: its food in bit 0, its edge class (bit 0
// column 0, bit 1 the last column, bit 2 row 0, bit 3 the last row) in the
// bits above, and, in place, above those whether its block's reads would
// leave the field (the first row and the last, and a cell or two more), so
// that the step takes the slow way round the ring. Only those cells and
// the edges have more than their food, so a round marks them alone.
inline constexpr uint8_t cellfood = 1;
inline constexpr unsigned edgeshift = 1;
inline constexpr uint8_t celledge = 15u << edgeshift;
inline constexpr uint8_t cellrim = 1u << 5;
static_assert((celledge & cellfood) == 0 && (celledge & cellrim) == 0 && cellrim > celledge,
              "food, edge class and rim share no bit");
constexpr uint8_t edgebits(unsigned edgeclass) { return uint8_t(edgeclass << edgeshift); }

// What a step adds to here, by the turned state's heading row and move bit
// with the cell's edge class between them.
inline constexpr unsigned moveentries = (stateheading | planmove | celledge) + 1;
static_assert((celledge & (stateheading | planmove)) == 0,
              "the edge class fits between the move and the heading");
constexpr size_t moveindex(uint32_t turned, size_t cell) {
    return (turned & (stateheading | planmove)) | (cell & celledge);
}

// The 3x3 block around a snail as nine bits: column k (0 left) of the
// three rows in bits 3 * (2 - k) .. 3 * (2 - k) + 2, the row above lowest.
constexpr unsigned blockbit(int dx, int dy) { return unsigned(3 * (1 - dx) + (1 + dy)); }
static_assert(blockbit(-1, -1) == 6 && blockbit(1, 1) == 2, "the left column highest");
// In place (see layout), the block from the three rows around a snail,
// four cells each from the cell left of it: their food bits gathered to a
// byte a column, then the columns side by side by one multiplication, whose
// partial products share no bit.
inline uint32_t rowsblock(uint32_t above, uint32_t level, uint32_t below) {
    const uint32_t food = 0x010101u * cellfood;
    const uint32_t columns = (above & food) | (level & food) << 1 | (below & food) << 2;
    return (columns * (1u + (1u << 11) + (1u << 22))) >> 16 & 0x1FF;
}
// In bands, the block from the words of the three columns around a snail,
// whose row above is bit above of each.
inline uint32_t columnsblock(uint64_t left, uint64_t level, uint64_t right, unsigned above) {
    return uint32_t((left >> above & 7) << 6 | (level >> above & 7) << 3 | (right >> above & 7));
}
static_assert(blockbit(-1, -1) == 6 && blockbit(0, -1) == 3 && blockbit(1, -1) == 0,
              "a column's three rows side by side, as columnsblock puts them");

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
inline constexpr looktable looks = makelooks();
constexpr size_t lookindex(uint32_t heading, uint32_t block) {
    return size_t(heading) << 4 | block;
}
static_assert(lookindex(stateheading, 0x1FF) == sizeof(looktable) - 1,
              "the heading's bits times 16 and the block index the table");

// What each plan was made from.
struct planfrom {
    genom genes;
    // 1 + the emotions switched on; 0, never planned, so that a table from
    // calloc starts with none planned.
    int emotions;
};

// The five look offsets of a heading minus two, a row the size of the
// heading's place in the state, so that the state's heading bits are the
// row's byte offset.
typedef int32_t viewrow[8];
static_assert(sizeof(viewrow) == 1u << stateheadingshift, "a heading's row of views");

// Where the round's field lives. Doubled: two copies and an edge byte a
// cell, while three bytes a cell stay in the caches; the five looks are
// five reads and never wrap. In place: world.playfield itself on big
// fields, where memory is what a step waits for; the block around a snail
// is three reads of its rows, and the cells whose rows would leave the
// field (see cellrim) are looked at the slow way. Banded: a bit a cell on
// fields whose bytes would leave the caches too, in bands of 64 rows: one
// word a column of a band, row y of the field in bit y % 64 of its band's
// words. The block around a snail is then three reads of neighbouring
// words, and the word a snail writes is one that its neighbours in the
// row don't read, so that their steps wait on nobody's. It costs more
// work a step than in place: a snail's place takes unpacking, one on the
// edge of its band reads a row of its block from the next band, and one
// on an edge of the field is stepped the slow way.
enum layout { doubled, inplace, banded };

// The rows of a band: the bits of a word.
enum { bandrows = 64 };

// The step's small tables and the field's copy, in one record so that a
// step reaches all of them from one address. A snail's place (placeof):
// doubled, its cell's byte in the record, so that its cells need no
// displacement from that address and the tables a small one; in place,
// its cell's address; banded, its word and coordinates (bandedplace).
struct fieldcopy {
    viewrow views[8];            // doubled: by the state's heading, as a byte offset
    int32_t moves[moveentries];  // doubled and in place: by moveindex
    // In place and banded: the day's bounds of a snail's base (hungry at or
    // below them) and the base of one that eats; read from here every
    // step, so that they take no register.
    count hungry0, hungry1, tomorrow;
    // In place: the field, for the slow way round its rim.
    const uint8_t *playfield;
    int32_t xsize, fieldsize;
    looktable looks;  // in place and banded; here, not at file scope, for the one base
    // Banded: what a step off the edges adds to a place, by moveindex.
    int64_t bandmoves[moveentries];
    // Banded: a snail at x, y takes the fast way when x - 1 and y - 1 are
    // below these, as unsigned numbers: when it is on no edge of the field.
    uint32_t xinner, yinner;
    int32_t ysize;
    // Doubled: the field twice over, then each cell's edge class as
    // edgebits. Banded: the bands' words, band after band.
    alignas(uint64_t) uint8_t cells[];
};

uint64_t *bandwords(fieldcopy &field) { return reinterpret_cast<uint64_t *>(field.cells); }
size_t bandcount(int32_t ysize) { return (size_t(ysize) + bandrows - 1) / bandrows; }

// A banded place: its word's index in the low 32 bits, then its y and x,
// 16 bits each, so that a step off the edges, which stays in its band,
// adds the same to all three.
inline constexpr unsigned placey = 32, placex = 48;
constexpr int64_t bandedmove(int64_t dx, int64_t dy, int64_t words) {
    return words + dy * (int64_t(1) << placey) + dx * (int64_t(1) << placex);
}
// A banded step's edge classes off the field's edges: a snail in the first
// row of its band or the last, whose step up or down is to another band.
inline constexpr unsigned bandtop = 4, bandbottom = 8;
constexpr uint32_t wordof(int64_t here) { return uint32_t(uint64_t(here)); }
constexpr uint32_t yof(int64_t here) { return uint32_t(uint64_t(here) >> placey) & 0xFFFF; }
constexpr uint32_t xof(int64_t here) { return uint32_t(uint64_t(here) >> placex); }
int64_t bandedplace(int32_t xsize, int32_t x, int32_t y) {
    const uint64_t word = uint64_t(y / bandrows) * uint64_t(xsize) + uint64_t(x);
    return int64_t(word | uint64_t(y) << placey | uint64_t(x) << placex);
}

// The round's copies, kept from round to round while they are big enough:
// the snails, then the field's.
struct workspace {
    block<uint8_t> memory;
    size_t size = 0;
    fastsnail *snails = nullptr;
    fieldcopy *field = nullptr;
};

// What the copy's tables and edge bytes were planned for last: they stay
// while the field, its layout and its looks do.
struct fieldplan {
    const fieldcopy *field = nullptr;
    layout kind = doubled;
    int32_t xsize = 0, ysize = 0;
    int32_t seearray[16] = {};
};

}  // namespace

struct roundplan::parts {
    // Indexed by pool member, for cfg.poolsize members; a member is planned
    // again only when its genes have changed since, however many snails
    // carry it.
    block<brainplan> plans;
    block<planfrom> plannedfrom;
    int32_t members = 0;

    workspace space;
    fieldplan planned;
    layout kind = doubled;
    // Doubled and in place: what a place is less its cell's index.
    intptr_t origin = 0;
    // y = cell * cut >> cutshift, exactly, for every cell index.
    uint64_t cut = 0;
    unsigned cutshift = 0;
    void (*steppers[2])(runstate &) = {};  // without and with coffee
};

roundplan::~roundplan() { delete p; }

namespace {

// Tables for cfg.poolsize members, none of them planned.
bool makeplans(const settings &cfg, roundplan::parts &r) {
    if (r.members == cfg.poolsize) return true;
    const size_t n = size_t(cfg.poolsize);
    r.members = 0;
    r.plans.reset(nullptr);
    r.plannedfrom.reset(nullptr);
    // A plan's three tables in three cache lines.
    static_assert(sizeof(brainplan) == 3 * 64, "three tables of 64 entries");
    r.plans.reset(static_cast<brainplan *>(std::aligned_alloc(64, n * sizeof(brainplan))));
    r.plannedfrom.reset(static_cast<planfrom *>(std::calloc(n, sizeof(planfrom))));
    if (!r.plans || !r.plannedfrom) return false;
    r.members = cfg.poolsize;
    return true;
}

// Whether the field can be stepped in place or banded: the looks the usual
// ones.
bool placeable(const settings &cfg, const worldstate &world) {
    for (int k = 0; k < 16; k++) {
        const int64_t d = int64_t(movetab[k].dy) * cfg.xsize + movetab[k].dx;
        if (world.seearray[k] != (d + world.fieldsize) % world.fieldsize) return false;
    }
    return true;
}

// How many snails ahead a step in place or banded asks for its block's
// cells: about as many steps as a read from memory takes.
enum { ahead = 16 };

// The field's layout by its size: doubled while three bytes a cell stay
// in the caches (below 2^18 cells), then in place, and banded once a byte
// a cell leaves them too (2^24 cells). Doubled all the same where snails
// start on neighbouring cells: in place, the wide reads of a snail's rows
// would cover the byte its neighbour just wrote, which the processor can't
// pass on to a wider read; banded, a snail's block would be the word its
// neighbour just wrote; either way the steps of a row would wait on each
// other.
layout layoutbysize(const settings &cfg, const worldstate &world) {
    if (cfg.begindist <= 1 || world.fieldsize < int32_t(1) << 18) return doubled;
    return world.fieldsize < int32_t(1) << 24 ? inplace : banded;
}

bool makespace(const settings &cfg, const worldstate &world, roundplan::parts &r) {
    workspace &space = r.space;
    // With a record of ahead snails after the last, for the step's look
    // ahead past it.
    const size_t snails = (size_t(world.numplayers) + ahead) * sizeof(fastsnail);
    const size_t cells = r.kind == doubled  ? 3 * size_t(world.fieldsize)
                         : r.kind == banded ? bandcount(cfg.ysize) * size_t(cfg.xsize) * 8
                                            : 0;
    const size_t need = snails + sizeof(fieldcopy) + cells;
    if (need > space.size) {
        space = workspace{};
        r.planned = fieldplan{};  // a new block holds no tables yet
        space.memory.reset(static_cast<uint8_t *>(std::malloc(need)));
        if (!space.memory) return false;
        space.size = need;
    }
    space.snails = reinterpret_cast<fastsnail *>(space.memory.get());
    space.field = reinterpret_cast<fieldcopy *>(space.memory + snails);
    return true;
}

// What a coordinate becomes after a step of d on an edge of the given
// kind (low: at 0, high: at size - 1), as a difference.
int32_t wrapstep(int d, bool low, bool high, int32_t size) {
    if (d < 0) return low ? size - 1 : -1;
    if (d > 0) return high ? 1 - size : 1;
    return 0;
}

unsigned edgeclass(const settings &cfg, int32_t x, int32_t y) {
    return unsigned(x == 0) | unsigned(x == cfg.xsize - 1) << 1 | unsigned(y == 0) << 2 |
           unsigned(y == cfg.ysize - 1) << 3;
}

void planfield(const settings &cfg, const worldstate &world, roundplan::parts &r) {
    fieldplan &planned = r.planned;
    fieldcopy &field = *r.space.field;
    if (planned.field == &field && planned.kind == r.kind && planned.xsize == cfg.xsize &&
        planned.ysize == cfg.ysize &&
        std::memcmp(planned.seearray, world.seearray, sizeof planned.seearray) == 0)
        return;
    planned.field = &field;
    planned.kind = r.kind;
    planned.xsize = cfg.xsize;
    planned.ysize = cfg.ysize;
    std::memcpy(planned.seearray, world.seearray, sizeof planned.seearray);
    if (r.kind == doubled) {
        uint8_t *const edge = field.cells + 2 * size_t(world.fieldsize);
        for (int32_t y = 0; y < cfg.ysize; y++)
            for (int32_t x = 0; x < cfg.xsize; x++)
                edge[y * cfg.xsize + x] = edgebits(edgeclass(cfg, x, y));
        std::memset(field.views, 0, sizeof field.views);
        for (int k = 0; k < 8; k++)
            for (int j = 0; j < 5; j++) field.views[k][j] = world.seearray[k + j];
    } else {
        field.looks = looks;
    }
    std::memset(field.moves, 0, sizeof field.moves);
    std::memset(field.bandmoves, 0, sizeof field.bandmoves);
    for (unsigned e = 0; e < 16; e++)
        for (int orient = 0; orient < 8; orient++) {
            const step m = movetab[orient];
            const int64_t dx = wrapstep(m.dx, e & 1, e & 2, cfg.xsize);
            const int64_t dy = wrapstep(m.dy, e & 4, e & 8, cfg.ysize);
            const size_t at = moveindex(snailstate(false, false, orient) | planmove, edgebits(e));
            field.moves[at] = int32_t(dx + dy * cfg.xsize);
        }
    // Banded, a step round the field's edges is the slow way's.
    for (const unsigned e : {0u, bandtop, bandbottom})
        for (int orient = 0; orient < 8; orient++) {
            const step m = movetab[orient];
            const int64_t band = e == bandtop && m.dy < 0      ? -cfg.xsize
                                 : e == bandbottom && m.dy > 0 ? cfg.xsize
                                                               : 0;
            field.bandmoves[moveindex(snailstate(false, false, orient) | planmove, edgebits(e))] =
                bandedmove(m.dx, m.dy, m.dx + band);
        }
    // Cell indexes are below 2^30; with 2^l >= xsize, the quotient rounded
    // up to 30 + l bits is exact for all of them.
    unsigned l = 0;
    while ((int32_t(1) << l) < cfg.xsize) l++;
    r.cutshift = 30 + l;
    r.cut = ((uint64_t(1) << r.cutshift) + uint64_t(cfg.xsize) - 1) / uint64_t(cfg.xsize);
}

// Whether every cell holds 0 or 1.
bool validfield(const uint8_t *cells, size_t n) {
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

// The field's cells into the bands' words, or back out of them. A band's
// words stay in the caches for its rows.
void packbands(const settings &cfg, const uint8_t *cells, uint64_t *words) {
    const size_t xs = size_t(cfg.xsize);
    std::memset(words, 0, bandcount(cfg.ysize) * xs * sizeof(uint64_t));
    for (int32_t y = 0; y < cfg.ysize; y++) {
        uint64_t *const band = words + size_t(y / bandrows) * xs;
        const uint8_t *const row = cells + size_t(y) * xs;
        const unsigned k = unsigned(y % bandrows);
        for (size_t x = 0; x < xs; x++) band[x] |= uint64_t(row[x]) << k;
    }
}

void unpackbands(const settings &cfg, const uint64_t *words, uint8_t *cells) {
    const size_t xs = size_t(cfg.xsize);
    for (int32_t y = 0; y < cfg.ysize; y++) {
        const uint64_t *const band = words + size_t(y / bandrows) * xs;
        uint8_t *const row = cells + size_t(y) * xs;
        const unsigned k = unsigned(y % bandrows);
        for (size_t x = 0; x < xs; x++) row[x] = uint8_t(band[x] >> k & cellfood);
    }
}

// The field into the round's copy; false when a cell holds anything but 0
// or 1.
bool copyfield(const settings &cfg, const worldstate &world, const roundplan::parts &r) {
    const size_t n = size_t(world.fieldsize);
    const uint8_t *const from = world.playfield.get();
    if (!validfield(from, n)) return false;
    if (r.kind == doubled) {
        uint8_t *const cells = r.space.field->cells;
        std::memcpy(cells, from, n);
        std::memcpy(cells + n, from, n);
    } else if (r.kind == banded) {
        packbands(cfg, from, bandwords(*r.space.field));
    }
    return true;
}

// In place, the edge and rim cells get their marks for the round (on) or
// lose them (off). The rim: the cells whose rows, read four bytes from
// the column left of theirs, would start before the field or end past it.
void markfield(const settings &cfg, worldstate &world, bool on) {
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

// In place, the block of the cell at at the slow way: each of its nine
// cells by its index on the ring.
[[gnu::noinline, gnu::cold]] uint32_t rimblock(const fieldcopy &field, const uint8_t *at) {
    const int64_t i = at - field.playfield, xs = field.xsize, fs = field.fieldsize;
    uint32_t block = 0;
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) {
            const int64_t j = ((i + dy * xs + dx) % fs + fs) % fs;
            block |= uint32_t(field.playfield[j] & cellfood) << blockbit(dx, dy);
        }
    return block;
}

uint32_t load32(const uint8_t *p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    w = __builtin_bswap32(w);
#endif
    return w;
}

// Snails are stepped a batch at a time: first the simulation of the whole
// batch, without a branch on what a snail decides, then the drawing of the
// snails that moved, in the same order and with the same arguments as
// movequib would have drawn them. The displays read no snail and no cell.
enum { batch = 256 };

int16_t column(int32_t cell, int32_t row, int32_t xsize) { return int16_t(cell - row * xsize); }
int32_t row(const roundplan::parts &r, int32_t cell) {
    return int32_t((uint64_t(cell) * r.cut) >> r.cutshift);
}

// A snail's place from its cell's index, and back.
int64_t placeof(const roundplan::parts &r, int32_t xsize, int32_t cell) {
    if (r.kind != banded) return r.origin + cell;
    const int32_t y = row(r, cell);
    return bandedplace(xsize, column(cell, y, xsize), y);
}
template <layout kind>
int32_t cellof(const roundplan::parts &r, int32_t xsize, int64_t here) {
    if constexpr (kind != banded) {
        return int32_t(here - r.origin);
    } else {
        return int32_t(yof(here)) * xsize + int32_t(xof(here));
    }
}

// Layers 1 to 3 of a snail's plan: its layer 3 entry. coffee is layer 3's
// input 0, or 0; rnd is the MTV input where layer 3 reads it.
template <size_t coffee>
inline size_t decide(const uint8_t *b, size_t look1, uint32_t state, bool hungry0, bool hungry1,
                     size_t rnd, size_t food) {
    const size_t t = b[brainplan::layer1 + (look1 | layerside * size_t(hungry0))];
    const size_t u =
        b[brainplan::layer2 +
          (t | (size_t(state & (stateemote0 | stateemote1)) + layerside * size_t(hungry1)))];
    return b[brainplan::layer3 + coffee + (u | (rnd + layerside * food))];
}

// The block of a banded snail in the first row of its band or the last,
// off the field's edges: a row of the block from the band's neighbour.
// One step in 32 or so: a call keeps it out of the loop's registers.
[[gnu::noinline]] uint32_t bandedgeblock(const uint64_t *word, uint32_t bit, int32_t xsize) {
    uint32_t block = 0;
    for (int dx = -1; dx <= 1; dx++) {
        const uint64_t column = bit == 0 ? word[dx - xsize] >> (bandrows - 1) | (word[dx] & 3) << 1
                                         : word[dx] >> (bandrows - 2) | (word[dx + xsize] & 1) << 2;
        block |= uint32_t(column) << blockbit(dx, -1);
    }
    return block;
}

// A banded snail's step the slow way, for a snail on an edge of the field:
// its looks by their index on the ring of cells, as a snail looks, and its
// move round the edges. Its random state after, its
// layer 3 entry and its cell's food before, in bits 0, 32 and 40.
template <bool mtv, size_t coffee>
[[gnu::noinline, gnu::cold]] uint64_t edgestep(fieldcopy &field, fastsnail &f, uint32_t random) {
    const int64_t xs = field.xsize, ys = field.ysize, fs = xs * ys;
    const int64_t here = f.here;
    const int32_t x = int32_t(xof(here)), y = int32_t(yof(here));
    uint64_t *const words = bandwords(field);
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
        rnd = size_t(drawnfrom(random) & 1) * layerinput(4);
    }
    const size_t food = block >> blockbit(0, 0) & cellfood;
    const count hunger = f.base;
    const size_t v =
        decide<coffee>(f.plan->tables, field.looks.inputs[lookindex(heading, block)], state,
                       hunger <= field.hungry0, hunger <= field.hungry1, rnd, food);
    const size_t eats = food - (food & v);
    words[wordof(here)] ^= uint64_t(eats) << (y % bandrows);
    f.base = eats ? field.tomorrow : hunger;
    f.eaten += uint32_t(eats);
    const uint32_t turned = heading + uint32_t(v);
    f.state = turned & statekept;
    if (v & planmove) {
        const step m = movetab[headingof(turned)];
        f.here =
            bandedplace(int32_t(xs), int32_t((x + m.dx + xs) % xs), int32_t((y + m.dy + ys) % ys));
    }
    return uint64_t(random) | uint64_t(v) << 32 | uint64_t(food) << 40;
}

// How moved snails are drawn: by letter, by heading, or not at all while
// nothing drawn is seen.
enum lookkind { byletter, byheading, unseen };

// The snails of a batch that moved (moved: snail << 32 | food left << 31 |
// cell before), drawn in order as movequib would have drawn them.
template <lookkind look, layout kind>
[[gnu::always_inline]] inline void drawmoved(runstate &run, const uint64_t *moved, int nmoved) {
    const roundplan::parts &r = *run.plan.p;
    const fastsnail *const snails = r.space.snails;
    const int32_t xsize = run.cfg.xsize;
    for (int j = 0; j < nmoved; j++) {
        const uint64_t m = moved[j];
        const int32_t from = int32_t(m & 0x7FFFFFFF),
                      to = cellof<kind>(r, xsize, snails[m >> 32].here);
        const int32_t fromrow = row(r, from), torow = row(r, to);
        fieldupd(run, column(from, fromrow, xsize), int16_t(fromrow),
                 m & 0x80000000u ? run.cfg.visitedfood : run.cfg.nofood);
        quibupd(run, column(to, torow, xsize), int16_t(torow),
                look == byheading ? headingof(snails[m >> 32].state)
                                  : int16_t(run.world.players[m >> 32].looks));
    }
}

// coffee is layer 3's input 0, or 0.
template <bool mtv, lookkind look, size_t coffee, layout kind>
[[gnu::always_inline]] inline void stepall(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    const roundplan::parts &r = *run.plan.p;
    const int32_t xsize = cfg.xsize;
    const count day = world.day;
    const count hungry0 = day - cfg.htresh0, hungry1 = day - cfg.htresh1 - 1, tomorrow = day + 1;
    const size_t fieldsize = size_t(world.fieldsize), rowstep = size_t(xsize);
    // One base for the field and its tables: the step holds one register
    // less.
    fieldcopy *const field = r.space.field;
    uint8_t *const base = reinterpret_cast<uint8_t *>(field);
    if constexpr (kind == inplace) {
        field->hungry0 = hungry0;
        field->hungry1 = hungry1;
        field->tomorrow = tomorrow;
    }
    fastsnail *const snails = r.space.snails;
    const int32_t n = world.numplayers;
    for (int32_t first = 0; first < n; first += batch) {
        const int32_t last = n - first < batch ? n : first + batch;
        uint64_t moved[batch];  // snail << 32 | food left << 31 | cell before
        int nmoved = 0;
        uint32_t random = run.random.state;
        // By pointer, not by number: the unseen step needs no number, and
        // the register it saves keeps the step's constants off the stack.
        for (fastsnail *fp = snails + first, *const end = snails + last; fp != end; fp++) {
            fastsnail &f = *fp;
            const uint8_t *const b = f.plan->tables;
            const uint32_t state = f.state, heading = state & stateheading;
            const count hunger = f.base;
            const size_t here = size_t(f.here);
            uint8_t *at;
            size_t look1;  // layer 1's index without its side
            if constexpr (kind == doubled) {
                const int32_t *const view = reinterpret_cast<const int32_t *>(
                    reinterpret_cast<const char *>(field->views) + heading);
                at = base + here;
                // Inputs 0..4 summed as a tree.
                const size_t lo = size_t(at[view[0]]) + 2 * size_t(at[view[1]]);
                const size_t mid = size_t(at[view[2]]) + 2 * size_t(at[view[3]]);
                look1 = lo + 4 * mid + 16 * size_t(at[view[4]]);
            } else {
                at = reinterpret_cast<uint8_t *>(here);
#if defined(__GNUC__) || defined(__clang__)
                // On a big field the rows come from memory; the hardware
                // sees three streams too late.
                const uintptr_t next = uintptr_t(fp[ahead].here) - rowstep - 1;
                __builtin_prefetch(reinterpret_cast<const void *>(next));
                __builtin_prefetch(reinterpret_cast<const void *>(next + rowstep));
                __builtin_prefetch(reinterpret_cast<const void *>(next + 2 * rowstep));
#endif
                // The rows above, level and below, each read from the
                // column left of the snail's; round the rim the slow way.
                uint32_t block;
                if (at[0] & cellrim) {
                    block = rimblock(*field, at);
                } else {
                    const uint8_t *const corner = at - rowstep - 1;
                    block = rowsblock(load32(corner), load32(corner + rowstep),
                                      load32(corner + 2 * rowstep));
                }
                look1 = field->looks.inputs[lookindex(heading, block)];
            }
            const count below0 = kind == doubled ? hungry0 : field->hungry0;
            const count below1 = kind == doubled ? hungry1 : field->hungry1;
            const size_t t = b[brainplan::layer1 + (look1 | layerside * size_t(hunger <= below0))];
            const size_t u =
                b[brainplan::layer2 + (t | (size_t(state & (stateemote0 | stateemote1)) +
                                            layerside * size_t(hunger <= below1)))];
            size_t rnd = 0;
            if (mtv) {
                random = nextrandom(random);
                rnd = size_t(drawnfrom(random) & 1) * layerinput(4);
            }
            // Doubled, a cell is its food alone.
            const size_t cell = at[0], food = kind == doubled ? cell : cell & cellfood;
            const size_t v = b[brainplan::layer3 + coffee + (u | (rnd + layerside * food))];

            // Masks, not branches: what a snail decides is unpredictable.
            // The food is 0 or 1: what it loses is what the snail eats.
            static_assert(planmove == 1, "food & v is the food a snail leaves by moving");
            const size_t left = food & v, eats = food - left;
            size_t edge;
            if constexpr (kind == doubled) {
                at[0] = uint8_t(left);
                at[fieldsize] = uint8_t(left);
                edge = at[2 * fieldsize];
                f.base = eats ? tomorrow : hunger;
            } else {
                at[0] = uint8_t(cell - eats);
                edge = cell;
                // A select by mask: the compiler would branch on a select
                // of a value read from memory, and eating is unpredictable.
                f.base = hunger ^ ((hunger ^ field->tomorrow) & -count(eats));
            }
            f.eaten += uint32_t(eats);
            // v's bits below the turn don't carry into the heading; a
            // carry out of it is dropped.
            const uint32_t turned = heading + uint32_t(v);
            f.state = turned & statekept;
            // Doubled, the edge byte is its class alone.
            const size_t moveat = kind == doubled ? (turned & (stateheading | planmove)) | edge
                                                  : moveindex(turned, edge);
            f.here = intptr_t(here) + field->moves[moveat];
            if (look != unseen) {
                moved[nmoved] = uint64_t(uint32_t(fp - snails)) << 32 | uint64_t(food) << 31 |
                                uint64_t(intptr_t(here) - r.origin);
                nmoved += int(v & planmove);
            }
        }
        run.random.state = random;
        drawmoved<look, kind>(run, moved, nmoved);
    }
}

// The banded step: the same loop as stepall's, with a banded place.
template <bool mtv, lookkind look, size_t coffee>
void stepbanded(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    const roundplan::parts &r = *run.plan.p;
    const int32_t xsize = cfg.xsize;
    const count day = world.day;
    fieldcopy *const field = r.space.field;
    field->hungry0 = day - cfg.htresh0;
    field->hungry1 = day - cfg.htresh1 - 1;
    field->tomorrow = day + 1;
    fastsnail *const snails = r.space.snails;
    const int32_t n = world.numplayers;
    for (int32_t first = 0; first < n; first += batch) {
        const int32_t last = n - first < batch ? n : first + batch;
        uint64_t moved[batch];  // snail << 32 | food left << 31 | cell before
        int nmoved = 0;
        uint32_t random = run.random.state;
        for (fastsnail *fp = snails + first, *const end = snails + last; fp != end; fp++) {
            fastsnail &f = *fp;
            const int64_t here = f.here;
            size_t v, food;
            const uint32_t x = xof(here), y = yof(here), bit = y % bandrows;
            uint64_t *const words = bandwords(*field);
#if defined(__GNUC__) || defined(__clang__)
            // The words come from memory on a big field; the hardware
            // sees the snails' order too late.
            const uint64_t *const next = words + wordof(fp[ahead].here);
            __builtin_prefetch(next - 1);
            __builtin_prefetch(next + 1);
#endif
            if (x - 1 >= field->xinner || y - 1 >= field->yinner) {
                const uint64_t e = edgestep<mtv, coffee>(*field, f, random);
                if (mtv) random = uint32_t(e);
                v = e >> 32 & 0xFF;
                food = e >> 40;
            } else {
                const uint8_t *const b = f.plan->tables;
                const uint32_t state = f.state, heading = state & stateheading;
                const count hunger = f.base;
                uint64_t *const word = words + wordof(here);
                const uint64_t level = word[0];
                uint32_t block;
                size_t edge = 0;
                if (bit - 1 < bandrows - 2) {
                    block = columnsblock(word[-1], level, word[1], bit - 1);
                } else {
                    block = bandedgeblock(word, bit, xsize);
                    edge = edgebits(bit == 0 ? bandtop : bandbottom);
                }
                size_t rnd = 0;
                if (mtv) {
                    random = nextrandom(random);
                    rnd = size_t(drawnfrom(random) & 1) * layerinput(4);
                }
                food = level >> bit & cellfood;
                v = decide<coffee>(b, field->looks.inputs[lookindex(heading, block)], state,
                                   hunger <= field->hungry0, hunger <= field->hungry1, rnd, food);
                const size_t eats = food - (food & v);
                word[0] = level ^ uint64_t(eats) << bit;
                // A select by mask: the compiler would branch on a select
                // of a value read from memory, and eating is unpredictable.
                f.base = hunger ^ ((hunger ^ field->tomorrow) & -count(eats));
                f.eaten += uint32_t(eats);
                const uint32_t turned = heading + uint32_t(v);
                f.state = turned & statekept;
                f.here = here + field->bandmoves[moveindex(turned, edge)];
            }
            if (look != unseen) {
                moved[nmoved] = uint64_t(uint32_t(fp - snails)) << 32 | uint64_t(food) << 31 |
                                uint64_t(uint32_t(cellof<banded>(r, xsize, here)));
                nmoved += int(v & planmove);
            }
        }
        run.random.state = random;
        drawmoved<look, banded>(run, moved, nmoved);
    }
}

// The steppers of the layouts of bytes. The doubled one on a line of its
// own: where its loop fell among the instruction cache's lines moved the
// default step by 3% from build to build.
template <bool mtv, lookkind look, size_t coffee>
[[gnu::aligned(64)]] void stepdoubled(runstate &run) {
    stepall<mtv, look, coffee, doubled>(run);
}
template <bool mtv, lookkind look, size_t coffee>
void stepinplace(runstate &run) {
    stepall<mtv, look, coffee, inplace>(run);
}

// The stepper of a layout.
template <bool mtv, lookkind look, size_t coffee, layout kind>
constexpr void (*stepper())(runstate &) {
    if constexpr (kind == banded)
        return stepbanded<mtv, look, coffee>;
    else if constexpr (kind == inplace)
        return stepinplace<mtv, look, coffee>;
    else
        return stepdoubled<mtv, look, coffee>;
}

// The steppers of one layout: without and with coffee.
template <layout kind>
void choosesteppers(const settings &cfg, const worldstate &world, bool letters,
                    void (*steppers[2])(runstate &)) {
    constexpr size_t coffee = layerinput(0);
    if (!world.seen) {
        steppers[0] =
            cfg.acMTV ? stepper<true, unseen, 0, kind>() : stepper<false, unseen, 0, kind>();
        steppers[1] = cfg.acMTV ? stepper<true, unseen, coffee, kind>()
                                : stepper<false, unseen, coffee, kind>();
    } else if (letters) {
        steppers[0] =
            cfg.acMTV ? stepper<true, byletter, 0, kind>() : stepper<false, byletter, 0, kind>();
        steppers[1] = cfg.acMTV ? stepper<true, byletter, coffee, kind>()
                                : stepper<false, byletter, coffee, kind>();
    } else {
        steppers[0] =
            cfg.acMTV ? stepper<true, byheading, 0, kind>() : stepper<false, byheading, 0, kind>();
        steppers[1] = cfg.acMTV ? stepper<true, byheading, coffee, kind>()
                                : stepper<false, byheading, coffee, kind>();
    }
}

}  // namespace

bool planround(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    roundplan &plan = run.plan;
    const bool letters = run.look == snaillook::letter;
    const int32_t n = world.numplayers;
    for (int32_t i = 0; i < n; i++) {
        const quibstate &q = world.players[i];
        if (q.playerno < 0 || q.playerno >= cfg.poolsize ||
            q.genes != &world.genepool[q.playerno] || q.orient < 0 || q.orient > 7 || q.x < 0 ||
            q.x >= cfg.xsize || q.y < 0 || q.y >= cfg.ysize || q.hungercount < 0 ||
            q.hungercount > (count(1) << 60))
            return false;
    }
    if (!plan.p) plan.p = new (std::nothrow) roundplan::parts;
    if (!plan.p) return false;
    roundplan::parts &r = *plan.p;
    r.kind = !placeable(cfg, world)                     ? doubled
             : plan.copy == roundplan::copying::inplace ? inplace
             : plan.copy == roundplan::copying::banded  ? banded
                                                        : layoutbysize(cfg, world);
    if (!makeplans(cfg, r) || !makespace(cfg, world, r) || !copyfield(cfg, world, r)) return false;
    planfield(cfg, world, r);
    fieldcopy &field = *r.space.field;
    r.origin = r.kind == inplace ? reinterpret_cast<intptr_t>(world.playfield.get())
                                 : intptr_t(offsetof(fieldcopy, cells));
    field.playfield = world.playfield.get();
    field.fieldsize = world.fieldsize;
    field.xsize = cfg.xsize;
    field.ysize = cfg.ysize;
    field.xinner = uint32_t(cfg.xsize - 2);
    field.yinner = uint32_t(cfg.ysize - 2);

    const int emotions = 1 + ((cfg.acemote0 != 0) | (cfg.acemote1 != 0) << 1);
    for (int32_t i = 0; i < n; i++) {
        const quibstate &q = world.players[i];
        planfrom &from = r.plannedfrom[q.playerno];
        brainplan &made = r.plans[q.playerno];
        if (from.emotions != emotions ||
            std::memcmp(from.genes.table, q.genes->table, sizeof from.genes.table) != 0) {
            planbrain(cfg, *q.genes, made);
            from.genes = *q.genes;
            from.emotions = emotions;
        }
        fastsnail &f = r.space.snails[i];
        f.plan = &made;
        f.base = -q.hungercount;
        f.here = placeof(r, cfg.xsize, int32_t(q.y) * cfg.xsize + q.x);
        f.state = snailstate(q.emote0 != 0, q.emote1 != 0, q.orient);
        f.eaten = 0;
    }
    // The look ahead past the last snail looks at the first snail's words.
    for (int32_t i = n; i < n + ahead; i++)
        r.space.snails[i].here = n ? r.space.snails[0].here : placeof(r, cfg.xsize, 0);
    if (r.kind == doubled) {
        choosesteppers<doubled>(cfg, world, letters, r.steppers);
    } else if (r.kind == banded) {
        choosesteppers<banded>(cfg, world, letters, r.steppers);
    } else {
        choosesteppers<inplace>(cfg, world, letters, r.steppers);
        // Last: from here on nothing fails, and the round ends in
        // finishround.
        markfield(cfg, run.world, true);
    }
    return true;
}

void stepday(runstate &run) {
    run.plan.p->steppers[run.cfg.ackoffie && run.world.day % 30 > 25](run);
}

void finishround(runstate &run, count last) {
    worldstate &world = run.world;
    const int32_t xsize = run.cfg.xsize;
    const roundplan::parts &r = *run.plan.p;
    if (r.kind == doubled)
        std::memcpy(world.playfield.get(), r.space.field->cells, size_t(world.fieldsize));
    else if (r.kind == inplace)
        markfield(run.cfg, world, false);
    else
        unpackbands(run.cfg, bandwords(*r.space.field), world.playfield.get());
    for (int32_t i = 0; i < world.numplayers; i++) {
        const fastsnail &f = r.space.snails[i];
        quibstate &q = world.players[i];
        q.emote0 = int16_t((f.state & stateemote0) != 0);
        q.emote1 = int16_t((f.state & stateemote1) != 0);
        q.hungercount = last + 1 - f.base;
        const int32_t cell =
            r.kind == banded ? cellof<banded>(r, xsize, f.here) : cellof<doubled>(r, xsize, f.here);
        const int32_t y = row(r, cell);
        q.x = column(cell, y, xsize);
        q.y = int16_t(y);
        q.orient = headingof(f.state);
        q.score += f.eaten;
    }
}

}  // namespace quib
