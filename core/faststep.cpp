// The fast step: a round's snails stepped by their members' plans, on the
// field in the layout its size asks for, by one step loop written on the
// layouts' operations. Every outside effect (the field, the MTV draw, the
// display calls) happens in movequib's order and with its values.
#include "core/faststep.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "core/bandedfield.h"
#include "core/display.h"
#include "core/doubledfield.h"
#include "core/fieldlayout.h"
#include "core/inplacefield.h"
#include "core/run.h"

namespace quib {

namespace {

// What each plan was made from.
struct planfrom {
    genom genes;
    // 1 + the emotions switched on; 0, never planned, so that a table from
    // calloc starts with none planned.
    int emotions;
};

// The layouts, as rooms indexes them.
enum layout { doubled, inplace, banded, longdoubled };

// The round's copies, kept from round to round while they are big enough:
// the snails, then the layout's record and cells.
struct workspace {
    block<uint8_t> memory;
    size_t size = 0;
    uint8_t *snails = nullptr;  // the layout's snail records
    uint8_t *field = nullptr;
};

template <class room>
typename room::snail *snailsof(const workspace &space) {
    return reinterpret_cast<typename room::snail *>(space.snails);
}

// What the layout's record was planned for last: its tables stay while the
// field, its layout, its looks and the hunger thresholds do.
struct fieldplan {
    const uint8_t *field = nullptr;
    layout kind = doubled;
    int32_t xsize = 0, ysize = 0;
    int32_t seearray[16] = {};
    setting htresh0 = 0, htresh1 = 0;
    count days = 0;
};

using stepper = void (*)(runstate &);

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
    // y = cell * cut >> cutshift, exactly, for every cell index.
    uint64_t cut = 0;
    unsigned cutshift = 0;
    stepper steppers[2] = {};  // without and with coffee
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
    // A plan's tables in whole cache lines.
    static_assert(sizeof(brainplan) % 64 == 0, "a plan in whole cache lines");
    r.plans.reset(static_cast<brainplan *>(std::aligned_alloc(64, n * sizeof(brainplan))));
    r.plannedfrom.reset(static_cast<planfrom *>(std::calloc(n, sizeof(planfrom))));
    if (!r.plans || !r.plannedfrom) return false;
    r.members = cfg.poolsize;
    return true;
}

// Whether two members' genes are the same, in six overlapping words: a
// call to memcmp for each snail of a round costs more.
bool samegenes(const genom &a, const genom &b) {
    static_assert(sizeof a.table == 45, "five words and one more that overlaps the fifth");
    uint64_t differ = 0;
    for (const size_t at : {size_t(0), size_t(8), size_t(16), size_t(24), size_t(32), size_t(37)}) {
        uint64_t x, y;
        std::memcpy(&x, a.table + at, 8);
        std::memcpy(&y, b.table + at, 8);
        differ |= x ^ y;
    }
    return differ == 0;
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

// Snails are stepped a batch at a time: first the simulation of the whole
// batch, without a branch on what a snail decides, then the drawing of the
// snails that moved, in the same order and with the same arguments as
// movequib would have drawn them. The displays read no snail and no cell.
enum { batch = 256 };

int16_t column(int32_t cell, int32_t row, int32_t xsize) { return int16_t(cell - row * xsize); }
int32_t row(const roundplan::parts &r, int32_t cell) {
    return int32_t((uint64_t(cell) * r.cut) >> r.cutshift);
}

// How moved snails are drawn: by letter, by heading, or not at all while
// nothing drawn is seen.
enum lookkind { byletter, byheading, unseen, lookkinds };

// The snails of a batch that moved (moved: snail << 32 | food left << 31 |
// cell before), drawn in order as movequib would have drawn them.
template <lookkind look, class room>
[[gnu::always_inline]] inline void drawmoved(runstate &run, const room &field,
                                             const uint64_t *moved, int nmoved) {
    const roundplan::parts &r = *run.plan.p;
    const typename room::snail *const snails = snailsof<room>(r.space);
    const int32_t xsize = run.cfg.xsize;
    for (int j = 0; j < nmoved; j++) {
        const uint64_t m = moved[j];
        const int32_t from = int32_t(m & 0x7FFFFFFF), to = field.cell(snails[m >> 32].here);
        const int32_t fromrow = row(r, from), torow = row(r, to);
        fieldupd(run, column(from, fromrow, xsize), int16_t(fromrow),
                 m & 0x80000000u ? run.cfg.visitedfood : run.cfg.nofood);
        quibupd(run, column(to, torow, xsize), int16_t(torow),
                look == byheading ? headingof(snails[m >> 32].state)
                                  : int16_t(run.world.players[m >> 32].looks));
    }
}

// A snail's step the layout's fast way, which asks for the cells of the
// snail ahead. coffee is jointcoffee or 0. The snail's own fields
// are read before the one ahead: so ordered, the compiler keeps the step's
// constants in registers.
template <bool mtv, size_t coffee, class room>
[[gnu::always_inline]] inline decided stepone(const room &field, typename room::snail *fp,
                                              uint32_t &random) {
    typename room::snail &f = *fp;
    const uint8_t *const b = f.plan->tables;
    const uint32_t state = f.state, heading = state & stateheading;
    const count hunger = f.base;
    const hungersides hungry = field.sides(hunger);
    const int64_t here = f.here;
    field.ask(fp[askahead].here);
    typename room::spot at = field.at(here);
    const size_t look1 = field.sees(at, f);
    const size_t t = layer1of(b, look1, hungry.layer1);
    size_t rnd = 0;
    if (mtv) {
        random = nextrandom(random);
        rnd = size_t(drawnfrom(random) & 1) * jointmtv;
    }
    const size_t food = field.food(at);
    const size_t v = layers23of<coffee>(b, t, state, hungry.layer2, rnd, food);

    // Masks, not branches: what a snail decides is unpredictable. The food
    // is 0 or 1: what it loses is what the snail eats.
    static_assert(planmove == 1, "food & v is the food a snail leaves by moving");
    const size_t left = food & v, eats = food - left;
    field.eat(at, left, eats);
    f.base = field.fed(hunger, eats);
    f.eaten += uint32_t(eats);
    // v's bits below the turn don't carry into the heading; a carry out of
    // it is dropped.
    const uint32_t turned = heading + uint32_t(v);
    f.state = turned;
    field.turn(f, turned);
    f.here = field.move(at, here, turned);
    return {v, food, here};
}

// Every snail's step for the day, on the layout room.
template <class room, bool mtv, lookkind look, size_t coffee>
void stepsnails(runstate &run) {
    const roundplan::parts &r = *run.plan.p;
    const room field(r.space.field, run.cfg, run.world);
    typename room::snail *const snails = snailsof<room>(r.space);
    const int32_t n = run.world.numplayers;
    for (int32_t first = 0; first < n; first += batch) {
        const int32_t last = n - first < batch ? n : first + batch;
        uint64_t moved[batch];  // snail << 32 | food left << 31 | cell before
        int nmoved = 0;
        uint32_t random = run.random.state;
        // By pointer, not by number: the unseen step needs no number, and
        // the register it saves keeps the step's constants off the stack.
        for (typename room::snail *fp = snails + first, *const end = snails + last; fp != end;
             fp++) {
            decided d;
            if constexpr (room::edged)
                d = field.onedge(fp->here) ? field.template edgestep<mtv, coffee>(*fp, random)
                                           : stepone<mtv, coffee>(field, fp, random);
            else
                d = stepone<mtv, coffee>(field, fp, random);
            if (look != unseen) {
                moved[nmoved] = uint64_t(uint32_t(fp - snails)) << 32 | uint64_t(d.food) << 31 |
                                uint64_t(uint32_t(field.cell(d.here)));
                nmoved += int(d.v & planmove);
            }
        }
        run.random.state = random;
        drawmoved<look>(run, field, moved, nmoved);
    }
}

bool makespace(const worldstate &world, size_t snailbytes, size_t fieldbytes, roundplan::parts &r) {
    workspace &space = r.space;
    // With askahead records after the last snail, for the step's look ahead
    // past it.
    const size_t snails = (size_t(world.numplayers) + askahead) * snailbytes;
    const size_t need = snails + fieldbytes;
    if (need > space.size) {
        space = workspace{};
        r.planned = fieldplan{};  // a new block holds no tables yet
        space.memory.reset(static_cast<uint8_t *>(std::malloc(need)));
        if (!space.memory) return false;
        space.size = need;
    }
    space.snails = space.memory.get();
    space.field = space.memory + snails;
    return true;
}

// The layout's tables and the division by a row, when the field is new to
// them.
template <class room>
void planfield(const settings &cfg, const worldstate &world, roundplan::parts &r) {
    fieldplan &planned = r.planned;
    uint8_t *const field = r.space.field;
    if (planned.field == field && planned.kind == r.kind && planned.xsize == cfg.xsize &&
        planned.ysize == cfg.ysize && planned.htresh0 == cfg.htresh0 &&
        planned.htresh1 == cfg.htresh1 && planned.days == roundlast(cfg) &&
        std::memcmp(planned.seearray, world.seearray, sizeof planned.seearray) == 0)
        return;
    planned.field = field;
    planned.kind = r.kind;
    planned.xsize = cfg.xsize;
    planned.ysize = cfg.ysize;
    planned.htresh0 = cfg.htresh0;
    planned.htresh1 = cfg.htresh1;
    planned.days = roundlast(cfg);
    std::memcpy(planned.seearray, world.seearray, sizeof planned.seearray);
    room::plan(cfg, world, field);
    // Cell indexes are below 2^30; with 2^l >= xsize, the quotient rounded
    // up to 30 + l bits is exact for all of them.
    unsigned l = 0;
    while ((int32_t(1) << l) < cfg.xsize) l++;
    r.cutshift = 30 + l;
    r.cut = ((uint64_t(1) << r.cutshift) + uint64_t(cfg.xsize) - 1) / uint64_t(cfg.xsize);
}

// The round's field into the layout and its snails into their records,
// each with its member's plan; false, with nothing changed that the round
// reads, when the field can't be taken.
template <class room>
bool readyround(runstate &run, roundplan::parts &r) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    planfield<room>(cfg, world, r);
    // Last of what can fail: from here on nothing does, and the round ends
    // in endround.
    if (!room::take(cfg, run.world, r.space.field)) return false;
    const int emotions = 1 + ((cfg.acemote0 != 0) | (cfg.acemote1 != 0) << 1);
    const int32_t n = world.numplayers;
    typename room::snail *const snails = snailsof<room>(r.space);
    for (int32_t i = 0; i < n; i++) {
        const quibstate &q = world.players[i];
        planfrom &from = r.plannedfrom[q.playerno];
        brainplan &made = r.plans[q.playerno];
        if (from.emotions != emotions || !samegenes(from.genes, *q.genes)) {
            planbrain(cfg, *q.genes, made);
            from.genes = *q.genes;
            from.emotions = emotions;
        }
        typename room::snail &f = snails[i];
        f.plan = &made;
        // Hungrier counts as hungercap, and endround gives back the rest.
        f.base = -std::min(q.hungercount, hungercap(cfg));
        f.here = room::placeof(r.space.field, cfg, q.x, q.y);
        f.state = snailstate(q.emote0 != 0, q.emote1 != 0, q.orient);
        f.eaten = 0;
        room::placed(r.space.field, f);
    }
    // The look ahead past the last snail looks at the first snail's cells.
    for (int32_t i = n; i < n + askahead; i++)
        snails[i].here = n ? snails[0].here : room::placeof(r.space.field, cfg, 0, 0);
    return true;
}

// The field and the snails back into the world after the round's last
// step on day last.
template <class room>
void endround(runstate &run, count last) {
    worldstate &world = run.world;
    const int32_t xsize = run.cfg.xsize;
    const roundplan::parts &r = *run.plan.p;
    room::give(run.cfg, world, r.space.field);
    for (int32_t i = 0; i < world.numplayers; i++) {
        const typename room::snail &f = snailsof<room>(r.space)[i];
        quibstate &q = world.players[i];
        q.emote0 = int16_t((f.state & stateemote0) != 0);
        q.emote1 = int16_t((f.state & stateemote1) != 0);
        // A snail that ate has a base past 0, the day after its last meal.
        q.hungercount = f.base <= 0 ? q.hungercount + last + 1 : last + 1 - f.base;
        const int32_t cell = room::cellof(r.space.field, f.here), y = row(r, cell);
        q.x = column(cell, y, xsize);
        q.y = int16_t(y);
        q.orient = headingof(f.state);
        q.score += f.eaten;
    }
}

// A layout's part of the round, and its steppers by stepperindex.
struct roomops {
    size_t snailbytes;
    size_t (*bytes)(const settings &, const worldstate &);
    bool (*ready)(runstate &, roundplan::parts &);
    void (*end)(runstate &, count);
    stepper steppers[2 * 2 * lookkinds];
};

// A stepper's place in a layout's table, and back.
constexpr size_t stepperindex(bool mtv, bool coffee, lookkind look) {
    return size_t(mtv) | size_t(coffee) << 1 | size_t(look) << 2;
}
constexpr bool mtvat(size_t i) { return (i & 1) != 0; }
constexpr size_t coffeeat(size_t i) { return i & 2 ? jointcoffee : 0; }
constexpr lookkind lookat(size_t i) { return lookkind(i >> 2); }

template <class room, size_t... i>
constexpr roomops roomof(std::index_sequence<i...>) {
    return {sizeof(typename room::snail),
            room::bytes,
            readyround<room>,
            endround<room>,
            {stepsnails<room, mtvat(i), lookat(i), coffeeat(i)>...}};
}
template <class room>
constexpr roomops roomof() {
    return roomof<room>(std::make_index_sequence<2 * 2 * lookkinds>());
}

// By layout.
constexpr roomops rooms[] = {roomof<doubledfield>(), roomof<inplacefield>(), roomof<bandedfield>(),
                             roomof<longdoubledfield>()};
static_assert(stepperindex(true, true, unseen) == 2 * 2 * lookkinds - 1 &&
                  mtvat(stepperindex(true, false, unseen)) &&
                  coffeeat(stepperindex(false, true, byletter)) == jointcoffee &&
                  lookat(stepperindex(true, true, byheading)) == byheading,
              "every stepper in its place");

}  // namespace

bool planround(runstate &run) {
    const settings &cfg = run.cfg;
    const worldstate &world = run.world;
    roundplan &plan = run.plan;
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
    r.kind = plan.copy == roundplan::copying::longdoubled ? longdoubled
             : !placeable(cfg, world)                     ? doubled
             : plan.copy == roundplan::copying::inplace   ? inplace
             : plan.copy == roundplan::copying::banded    ? banded
                                                          : layoutbysize(cfg, world);
    if (r.kind == doubled && roundlast(cfg) > spanneddays) r.kind = longdoubled;
    const roomops &room = rooms[r.kind];
    if (!makeplans(cfg, r) || !makespace(world, room.snailbytes, room.bytes(cfg, world), r) ||
        !room.ready(run, r))
        return false;
    const lookkind look = !world.seen                     ? unseen
                          : run.look == snaillook::letter ? byletter
                                                          : byheading;
    const bool mtv = cfg.acMTV != 0;
    r.steppers[0] = room.steppers[stepperindex(mtv, false, look)];
    r.steppers[1] = room.steppers[stepperindex(mtv, true, look)];
    return true;
}

void stepday(runstate &run) {
    run.plan.p->steppers[run.cfg.ackoffie && run.world.day % 30 > 25](run);
}

void finishround(runstate &run, count last) { rooms[run.plan.p->kind].end(run, last); }

}  // namespace quib
