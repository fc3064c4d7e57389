// The fast step. A neuron has four inputs, so its rule is a 16-bit truth
// table; a layer's three neurons read overlapping triples of its five
// inputs, so a layer is a 64-entry table. During the round each snail lives
// in a compact record, and the field also in a doubled copy of 0/1 bytes,
// so that a look never needs a wrap test. Everything with an outside
// effect (the field, the MTV draw, the display calls) happens in
// movequib's order and with its values.
#include "core/faststep.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/brain.h"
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
    int32_t here;    // its cell's byte in the field's copy (fieldcopy::place)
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

// What a step adds to here, by the turned state's heading row and move bit
// with the cell's edge class (bit 0 column 0, bit 1 the last column, bit 2
// row 0, bit 3 the last row) between them; the field's copy keeps each
// cell's class already shifted.
inline constexpr unsigned edgeshift = 1;
inline constexpr unsigned moveentries = (stateheading | planmove | 15u << edgeshift) + 1;
static_assert((15u << edgeshift & (stateheading | planmove)) == 0,
              "the edge class fits between the move and the heading");
constexpr uint8_t edgebyte(unsigned edgeclass) { return uint8_t(edgeclass << edgeshift); }
constexpr size_t moveindex(uint32_t turned, size_t edge) {
    return (turned & (stateheading | planmove)) | edge;
}

// Bit a | b << 1 | c << 2 | side << 3 is set when the neuron fires. Four
// sums at a time, one in each 16-bit lane, biased so that bit 15 of a lane
// tells whether its sum reached the bound.
unsigned truthtable(const int8_t *g) {
    const uint64_t lanes = 0x0001000100010001u, tops = 0x8000800080008000u;
    // Lane c | side << 1 holds the side and c terms, with a and b off.
    const uint64_t off = uint64_t(0x8000 + 200 - 4 * g[4]) * lanes +
                         uint64_t(int64_t(g[3] - 50)) * 0x0001000000010000u +
                         uint64_t(int64_t(g[0] - 50)) * 0x0001000100000000u;
    const uint64_t a = off + uint64_t(int64_t(g[1] - 50)) * lanes;
    const uint64_t b = off + uint64_t(int64_t(g[2] - 50)) * lanes;
    const uint64_t ab = a + uint64_t(int64_t(g[2] - 50)) * lanes;
    // Bit 12 + (a | b << 1) of lane j, then the four nibbles side by side.
    const uint64_t fired = (off & tops) >> 3 | (a & tops) >> 2 | (b & tops) >> 1 | (ab & tops);
    return unsigned(((fired >> 12) * 0x0001001001001000u) >> 48);
}

// Byte k of the result is bit k of b.
uint64_t spread(unsigned b) {
    const uint64_t x = (uint64_t(b) * 0x0101010101010101u) & 0x8040201008040201u;
    return ((x + 0x7F7F7F7F7F7F7F7Fu) >> 7) & 0x0101010101010101u;
}

// Bytes 2i and 2i + 1 of the result are bit i of n.
uint64_t pairs(unsigned n) {
    return ((uint64_t(n) * 0x0000200040008001u) & 0x0001000100010001u) * 0x0101u;
}

// Bytes 0..3 hold bit 0 of the index, bytes 4..7 bit 1.
const uint64_t quads[4] = {0, 0x01010101u, 0x0101010100000000u, 0x0101010101010101u};

// A layer with its inputs in bits 0..4 of the index and its side input in
// bit 5: neuron j (in bit j of the entry) reads inputs j, j + 1 and j + 2.
// Eight entries to a word: word w holds the entries 8w..8w+7, bits 0..2 of
// the index vary inside it.
void planlayer(const int8_t *g, uint64_t w[8]) {
    const unsigned m0 = truthtable(g), m1 = truthtable(g + 5), m2 = truthtable(g + 10);
    const uint64_t n0[2] = {spread(m0 & 0xFF), spread(m0 >> 8)};
    const uint64_t n1[4] = {pairs(m1 & 0xF), pairs(m1 >> 4 & 0xF), pairs(m1 >> 8 & 0xF),
                            pairs(m1 >> 12)};
    for (unsigned k = 0; k < 8; k++)
        w[k] = n0[k >> 2] | n1[(k >> 1 & 2) | (k & 1)] << 1 | quads[m2 >> (2 * k) & 3] << 2;
}

void store(const uint64_t w[8], uint8_t *table) {
    for (unsigned k = 0; k < 8; k++) {
        uint64_t x = w[k];
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        x = __builtin_bswap64(x);
#endif
        std::memcpy(table + 8 * k, &x, 8);
    }
}

}  // namespace

void planbrainbywords(const settings &cfg, const genom &g, brainplan &p) {
    const uint64_t ones = 0x0101010101010101u;
    uint64_t w[8];

    // planlayer gives neuron j in bit j.
    static_assert(neuronbit(0) == 2, "layers 1 and 2 give neuron j in bit j + 1");
    planlayer(g.table, w);
    for (uint64_t &k : w) k <<= 1;
    store(w, p.tables + brainplan::layer1);

    // A switched-off emotion reads as 0: emotion 1 is bit 1 of the word's
    // number, emotion 0 bit 0 of the entry's place in its word.
    planlayer(g.table + 15, w);
    for (uint64_t &k : w) k <<= 1;
    if (!cfg.acemote1)
        for (unsigned k = 0; k < 8; k++) w[k] = w[k & ~2u];
    if (!cfg.acemote0)
        for (uint64_t &k : w) k = (k & 0x00FF00FF00FF00FFu) * 0x0101u;
    store(w, p.tables + brainplan::layer2);

    // v1 turns right and v3 left (both: no turn), v2 moves; u1, bit 1 of
    // the index (bytes 2, 3, 6 and 7 of each word), is the next emotion 1.
    planlayer(g.table + 30, w);
    const uint64_t u1 = 0xFFFF0000FFFF0000u & ones * plannextemote1;
    for (uint64_t &k : w) {
        const uint64_t v1 = k & ones, v2 = k >> 1 & ones, v3 = k >> 2 & ones;
        const uint64_t turn = (v1 ^ v3) | (v3 & ~v1) * 6;
        k = v2 * planmove | u1 | turn << planturnshift;
    }
    store(w, p.tables + brainplan::layer3);
}

void planbrain(const settings &cfg, const genom &g, brainplan &p) {
    if (!planbyshuffles(g, cfg.acemote0 != 0, cfg.acemote1 != 0, p)) planbrainbywords(cfg, g, p);
}

namespace {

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

// The step's small tables and the field's copies, in one record so that a
// step reaches all of them from one address. A snail's place is its cell's
// byte in the record, so that its cells need no displacement from that
// address and the tables a small one.
struct fieldcopy {
    viewrow views[8];            // by the state's heading, as a byte offset
    int32_t moves[moveentries];  // by moveindex
    // The field twice over, so that a look never wraps, and after it each
    // cell's edgebyte: three bytes a cell.
    uint8_t cells[];

    static int32_t place(int32_t cell) { return int32_t(offsetof(fieldcopy, cells)) + cell; }
    static int32_t cell(int32_t place) { return place - int32_t(offsetof(fieldcopy, cells)); }
};

// The round's copies, kept from round to round while they are big enough:
// the snails, then the field's.
struct workspace {
    block<uint8_t> memory;
    size_t size = 0;
    fastsnail *snails = nullptr;
    fieldcopy *field = nullptr;
};

// What the copy's tables and edge bytes were planned for last: they stay
// while the field and its looks do.
struct fieldplan {
    const fieldcopy *field = nullptr;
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
    // y = here * cut >> cutshift, exactly, for every cell index.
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

bool makespace(const worldstate &world, roundplan::parts &r) {
    workspace &space = r.space;
    const size_t snails = size_t(world.numplayers) * sizeof(fastsnail);
    const size_t cells = size_t(world.fieldsize);
    const size_t need = snails + sizeof(fieldcopy) + 3 * cells;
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

void planfield(const settings &cfg, const worldstate &world, roundplan::parts &r) {
    fieldplan &planned = r.planned;
    fieldcopy &field = *r.space.field;
    if (planned.field == &field && planned.xsize == cfg.xsize && planned.ysize == cfg.ysize &&
        std::memcmp(planned.seearray, world.seearray, sizeof planned.seearray) == 0)
        return;
    planned.field = &field;
    planned.xsize = cfg.xsize;
    planned.ysize = cfg.ysize;
    std::memcpy(planned.seearray, world.seearray, sizeof planned.seearray);
    uint8_t *const edge = field.cells + 2 * size_t(world.fieldsize);
    for (int32_t y = 0; y < cfg.ysize; y++)
        for (int32_t x = 0; x < cfg.xsize; x++)
            edge[y * cfg.xsize + x] = edgebyte((x == 0) | (x == cfg.xsize - 1) << 1 |
                                               (y == 0) << 2 | (y == cfg.ysize - 1) << 3);
    std::memset(field.moves, 0, sizeof field.moves);
    std::memset(field.views, 0, sizeof field.views);
    for (int k = 0; k < 8; k++)
        for (int j = 0; j < 5; j++) field.views[k][j] = world.seearray[k + j];
    for (unsigned e = 0; e < 16; e++)
        for (int orient = 0; orient < 8; orient++) {
            const step m = movetab[orient];
            const int32_t dx = wrapstep(m.dx, e & 1, e & 2, cfg.xsize);
            const int32_t dy = wrapstep(m.dy, e & 4, e & 8, cfg.ysize);
            field.moves[moveindex(snailstate(false, false, orient) | planmove, edgebyte(e))] =
                dx + dy * cfg.xsize;
        }
    // Cell indexes are below 2^30; with 2^l >= xsize, the quotient rounded
    // up to 30 + l bits is exact for all of them.
    unsigned l = 0;
    while ((int32_t(1) << l) < cfg.xsize) l++;
    r.cutshift = 30 + l;
    r.cut = ((uint64_t(1) << r.cutshift) + uint64_t(cfg.xsize) - 1) / uint64_t(cfg.xsize);
}

// The field into both halves of the copy; false when a cell holds
// anything but 0 or 1.
bool copyfield(const worldstate &world, uint8_t *copy) {
    const size_t cells = size_t(world.fieldsize);
    std::memcpy(copy, world.playfield.get(), cells);
    std::memcpy(copy + cells, world.playfield.get(), cells);
    uint64_t any = 0;
    size_t i = 0;
    for (; i + 8 <= cells; i += 8) {
        uint64_t w;
        std::memcpy(&w, copy + i, 8);
        any |= w;
    }
    for (; i < cells; i++) any |= copy[i];
    return (any & 0xFEFEFEFEFEFEFEFEu) == 0;
}

// Snails are stepped a batch at a time: first the simulation of the whole
// batch, without a branch on what a snail decides, then the drawing of the
// snails that moved, in the same order and with the same arguments as
// movequib would have drawn them. The displays read no snail and no cell.
enum { batch = 256 };

int16_t column(int32_t here, int32_t row, int32_t xsize) { return int16_t(here - row * xsize); }
int32_t row(const roundplan::parts &r, int32_t here) {
    return int32_t((uint64_t(here) * r.cut) >> r.cutshift);
}

// How moved snails are drawn: by letter, by heading, or not at all while
// nothing drawn is seen.
enum lookkind { byletter, byheading, unseen };

// coffee is layer 3's input 0, or 0.
template <bool mtv, lookkind look, size_t coffee>
void stepall(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    roundplan::parts &r = *run.plan.p;
    const int32_t xsize = cfg.xsize;
    const count day = world.day;
    const count hungry0 = day - cfg.htresh0, hungry1 = day - cfg.htresh1 - 1, tomorrow = day + 1;
    const size_t fieldsize = size_t(world.fieldsize);
    const char visitedfood = cfg.visitedfood, nofood = cfg.nofood;
    // One base for the field and its tables: the step holds one register
    // less.
    fieldcopy *const field = r.space.field;
    fastsnail *const snails = r.space.snails;
    const quibstate *const players = world.players;
    const int32_t n = world.numplayers;
    for (int32_t first = 0; first < n; first += batch) {
        const int32_t last = n - first < batch ? n : first + batch;
        uint64_t moved[batch];  // snail << 32 | food left << 31 | here before
        int nmoved = 0;
        uint32_t random = run.random.state;
        // By pointer, not by number: the unseen step needs no number, and
        // the register it saves keeps the step's constants off the stack.
        for (fastsnail *fp = snails + first, *const end = snails + last; fp != end; fp++) {
            fastsnail &f = *fp;
            const uint8_t *const b = f.plan->tables;
            const uint32_t state = f.state, heading = state & stateheading;
            const int32_t *const view = reinterpret_cast<const int32_t *>(
                reinterpret_cast<const char *>(field->views) + heading);
            const count base = f.base;
            const size_t here = size_t(f.here);
            uint8_t *const at = reinterpret_cast<uint8_t *>(field) + here;
            // Layer 1's index, inputs 0..4 and then the side, summed as a
            // tree.
            const size_t lo = size_t(at[view[0]]) + 2 * size_t(at[view[1]]);
            const size_t mid = size_t(at[view[2]]) + 2 * size_t(at[view[3]]);
            const size_t hi = size_t(at[view[4]]) + 2 * size_t(base <= hungry0);
            const size_t t = b[brainplan::layer1 + lo + 4 * mid + 16 * hi];
            const size_t u =
                b[brainplan::layer2 + (t | (size_t(state & (stateemote0 | stateemote1)) +
                                            layerside * size_t(base <= hungry1)))];
            size_t rnd = 0;
            if (mtv) {
                random = nextrandom(random);
                rnd = size_t(drawnfrom(random) & 1) * layerinput(4);
            }
            const size_t cell = at[0];
            const size_t v = b[brainplan::layer3 + coffee + (u | (rnd + layerside * cell))];

            // Masks, not branches: what a snail decides is unpredictable.
            // The cell is 0 or 1: what it loses is what the snail eats.
            static_assert(planmove == 1, "cell & v is the food a snail leaves by moving");
            const size_t left = cell & v, eats = cell - left;
            at[0] = uint8_t(left);
            at[fieldsize] = uint8_t(left);
            f.base = eats ? tomorrow : base;
            f.eaten += uint32_t(eats);
            // v's bits below the turn don't carry into the heading; a
            // carry out of it is dropped.
            const uint32_t turned = heading + uint32_t(v);
            f.state = turned & statekept;
            f.here = int32_t(here) + field->moves[moveindex(turned, at[2 * fieldsize])];
            if (look != unseen) {
                moved[nmoved] = uint64_t(uint32_t(fp - snails)) << 32 | uint64_t(cell) << 31 | here;
                nmoved += int(v & planmove);
            }
        }
        run.random.state = random;
        for (int j = 0; j < nmoved; j++) {
            const uint64_t m = moved[j];
            const int32_t from = fieldcopy::cell(int32_t(m & 0x7FFFFFFF)),
                          to = fieldcopy::cell(snails[m >> 32].here);
            const int32_t fromrow = row(r, from), torow = row(r, to);
            fieldupd(run, column(from, fromrow, xsize), int16_t(fromrow),
                     m & 0x80000000u ? visitedfood : nofood);
            quibupd(run, column(to, torow, xsize), int16_t(torow),
                    look == byheading ? headingof(snails[m >> 32].state)
                                      : int16_t(players[m >> 32].looks));
        }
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
    if (!makeplans(cfg, r) || !makespace(world, r) || !copyfield(world, r.space.field->cells))
        return false;
    planfield(cfg, world, r);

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
        f.here = fieldcopy::place(int32_t(q.y) * cfg.xsize + q.x);
        f.state = snailstate(q.emote0 != 0, q.emote1 != 0, q.orient);
        f.eaten = 0;
    }
    auto &steppers = r.steppers;
    constexpr size_t coffee = layerinput(0);
    if (!world.seen) {
        steppers[0] = cfg.acMTV ? stepall<true, unseen, 0> : stepall<false, unseen, 0>;
        steppers[1] = cfg.acMTV ? stepall<true, unseen, coffee> : stepall<false, unseen, coffee>;
    } else if (letters) {
        steppers[0] = cfg.acMTV ? stepall<true, byletter, 0> : stepall<false, byletter, 0>;
        steppers[1] =
            cfg.acMTV ? stepall<true, byletter, coffee> : stepall<false, byletter, coffee>;
    } else {
        steppers[0] = cfg.acMTV ? stepall<true, byheading, 0> : stepall<false, byheading, 0>;
        steppers[1] =
            cfg.acMTV ? stepall<true, byheading, coffee> : stepall<false, byheading, coffee>;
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
    std::memcpy(world.playfield.get(), r.space.field->cells, size_t(world.fieldsize));
    for (int32_t i = 0; i < world.numplayers; i++) {
        const fastsnail &f = r.space.snails[i];
        quibstate &q = world.players[i];
        q.emote0 = int16_t((f.state & stateemote0) != 0);
        q.emote1 = int16_t((f.state & stateemote1) != 0);
        q.hungercount = last + 1 - f.base;
        const int32_t cell = fieldcopy::cell(f.here), y = row(r, cell);
        q.x = column(cell, y, xsize);
        q.y = int16_t(y);
        q.orient = headingof(f.state);
        q.score += f.eaten;
    }
}

}  // namespace quib
