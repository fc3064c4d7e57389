// The round's fast step against the readable movequib: the same seeded
// round run both ways must leave the same field, snails, random state and
// display calls, across the settings and field shapes the fast step
// special-cases.
#include "core/faststep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "core/bandedfield.h"
#include "core/brain.h"
#include "core/brainplan.h"
#include "core/display.h"
#include "core/doubledfield.h"
#include "core/inplacefield.h"
#include "core/random.h"
#include "core/round.h"
#include "core/settings.h"
#include "core/world.h"
#include "evolution/year.h"
#include "standins/recording.h"

namespace quib {

namespace {

struct outcome {
    std::vector<uint8_t> field;
    std::vector<quibstate> snails;
    uint32_t random;
    int stopped;
    count day;
    std::vector<std::string> log;
};

// unseen: the display says the round is not seen, and neither step draws.
enum look { letter, heading, unseen };

struct roundcase {
    const char *name;
    int x, y, d, pool, day;
    int e0, e1, cof, mtv, h0, h1;
    look looks;
    int stopat;  // the key test that sees a key; 0: none
    int offset;
};

outcome play(int (*round)(runstate &), int stopat) {
    displaylog.clear();
    int tests = 0;
    keyscript = [&] { return stopat && ++tests >= stopat; };
    outcome o;
    o.stopped = round(testrun);
    o.day = world.day;
    o.random = testrun.random.state;
    o.field.assign(world.playfield.get(), world.playfield.get() + world.fieldsize);
    o.snails.assign(world.players.get(), world.players.get() + world.numplayers);
    o.log = displaylog;
    return o;
}

TEST(FastStep, RoundsMatchMovequib) {
    const roundcase cases[] = {
        {"defaults", 80, 30, 10, 24, 3, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"graphics look", 80, 30, 10, 24, 3, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"all inputs off", 80, 30, 10, 24, 3, 0, 0, 0, 0, 4, 10, letter, 0, 0},
        {"emotion 0 and coffee only", 80, 30, 10, 24, 3, 1, 0, 1, 0, 4, 10, letter, 0, 0},
        {"emotion 1 and MTV only", 80, 30, 10, 24, 3, 0, 1, 0, 1, 4, 10, heading, 0, 0},
        {"hunger thresholds 0", 80, 30, 10, 24, 3, 1, 1, 1, 1, 0, 0, letter, 0, 0},
        {"hunger thresholds 1000", 80, 30, 10, 24, 3, 1, 1, 1, 1, 1000, 1000, letter, 0, 0},
        {"hunger 0 always, 1 never", 80, 30, 10, 24, 3, 1, 1, 1, 1, 0, 1000, letter, 0, 0},
        {"hunger 0 never, 1 always", 80, 30, 10, 24, 3, 1, 1, 1, 1, 1000, 0, heading, 0, 0},
        {"long round", 40, 20, 10, 8, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"one row", 20, 1, 1, 3, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"one column", 1, 20, 1, 3, 30, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"one cell", 1, 1, 1, 3, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"two by two", 2, 2, 1, 3, 30, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"every cell a snail", 9, 6, 1, 7, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"large field", 1000, 300, 10, 24, 1, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"big odd field", 1001, 602, 7, 24, 1, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"big field, a snail on every cell", 1023, 257, 1, 24, 1, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"widest field", 32767, 3, 1, 24, 1, 1, 1, 1, 1, 4, 10, unseen, 0, 0},
        {"tallest field", 3, 32767, 1, 24, 1, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"three rows", 40, 3, 1, 5, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"one column, four rows", 1, 4, 1, 3, 30, 1, 1, 1, 1, 4, 10, heading, 0, 0},
        {"three columns", 3, 20, 1, 5, 30, 1, 1, 1, 1, 4, 10, letter, 0, 0},
        {"fewer snails than members", 80, 30, 10, 48, 3, 1, 1, 1, 1, 4, 10, letter, 0, 24},
        {"stopped by a key", 80, 30, 10, 24, 3, 1, 1, 1, 1, 4, 10, heading, 3, 0},
        {"stopped on day 0", 80, 30, 10, 24, 3, 1, 1, 1, 1, 4, 10, letter, 1, 0},
        {"nothing drawn is seen", 80, 30, 10, 24, 3, 1, 1, 1, 1, 4, 10, unseen, 0, 0},
        // With the cases above, every stepper: coffee and MTV each on and
        // off, by every look.
        {"coffee and MTV off, graphics look", 80, 30, 10, 24, 3, 1, 1, 0, 0, 4, 10, heading, 0, 0},
        {"coffee and MTV off, unseen", 80, 30, 10, 24, 3, 1, 1, 0, 0, 4, 10, unseen, 0, 0},
        {"coffee only, graphics look", 80, 30, 10, 24, 3, 1, 1, 1, 0, 4, 10, heading, 0, 0},
        {"coffee only, unseen", 80, 30, 10, 24, 3, 1, 1, 1, 0, 4, 10, unseen, 0, 0},
        {"MTV only", 80, 30, 10, 24, 3, 1, 1, 0, 1, 4, 10, letter, 0, 0},
        {"MTV only, unseen", 80, 30, 10, 24, 3, 1, 1, 0, 1, 4, 10, unseen, 0, 0},
    };
    for (const roundcase &c : cases) {
        SCOPED_TRACE(c.name);
        resetworld();
        cfg.tijdfactor = setting(c.day);
        cfg.acemote0 = setting(c.e0);
        cfg.acemote1 = setting(c.e1);
        cfg.ackoffie = setting(c.cof);
        cfg.acMTV = setting(c.mtv);
        cfg.htresh0 = setting(c.h0);
        cfg.htresh1 = setting(c.h1);
        if (c.looks == heading) testrun.look = snaillook::heading;
        buildworld(c.x, c.y, c.d, c.pool);
        seedrandom(testrun.random, uint16_t(c.x * 7 + c.y + c.h0));
        randompool(testrun);
        // Genes near 50 make neurons that depend on their inputs; every
        // other member gets them, squeezed into 30..69. A few years of
        // selection then breed snails that eat.
        for (int32_t m = 0; m < cfg.poolsize; m += 2)
            for (int8_t &g : world.genepool[m].table) g = int8_t(30 + g * 40 / 100);
        recording = false;
        for (int year = 0; year < 20; year++) oneyear(testrun, testlog);
        recording = true;
        for (int32_t p = 0; p < cfg.poolsize; p++)
            world.playernumbers[p] = (p * 5 + 1) % cfg.poolsize;
        world.offset = c.offset;
        world.seen = c.looks != unseen;
        setupround(testrun);
        // Some snails start hungry and with emotions, as a test may leave them.
        for (int32_t i = 0; i < world.numplayers; i += 3) {
            world.players[i].hungercount = i % 13;
            world.players[i].emote0 = int16_t(i % 2);
            world.players[i].emote1 = int16_t(i % 5 == 0);
        }
        // And a few far hungrier than any threshold: the step counts them
        // as just past the thresholds and gives back their hunger at the end.
        for (int32_t i = 1; i < world.numplayers; i += 7)
            world.players[i].hungercount = (count(1) << 40) + i;
        const std::vector<quibstate> start(world.players.get(),
                                           world.players.get() + world.numplayers);
        const std::vector<uint8_t> field(world.playfield.get(),
                                         world.playfield.get() + world.fieldsize);
        const uint32_t random = testrun.random.state;

        const outcome slow = play(playroundref, c.stopat);
        if (c.looks == unseen) {
            EXPECT_EQ(slow.log, std::vector<std::string>(slow.log.size(), "key?"));
        }
        // Each field kept as its size has it, and in place, in bands and
        // doubled as the longest rounds keep it, however small and crowded.
        for (const roundplan::copying copy :
             {roundplan::copying::bysize, roundplan::copying::inplace, roundplan::copying::banded,
              roundplan::copying::longdoubled}) {
            SCOPED_TRACE(copy == roundplan::copying::inplace       ? "in place"
                         : copy == roundplan::copying::banded      ? "in bands"
                         : copy == roundplan::copying::longdoubled ? "doubled, hunger capped"
                                                                   : "by size");
            testrun.plan.copy = copy;
            std::copy(start.begin(), start.end(), world.players.get());
            std::copy(field.begin(), field.end(), world.playfield.get());
            testrun.random.state = random;
            const outcome fast = play(playround, c.stopat);

            EXPECT_EQ(fast.stopped, slow.stopped);
            EXPECT_EQ(fast.day, slow.day);
            EXPECT_EQ(fast.random, slow.random);
            EXPECT_TRUE(fast.field == slow.field);
            ASSERT_EQ(fast.snails.size(), slow.snails.size());
            for (size_t i = 0; i < slow.snails.size(); i++) {
                const quibstate &a = fast.snails[i], &b = slow.snails[i];
                EXPECT_TRUE(a.emote0 == b.emote0 && a.emote1 == b.emote1 &&
                            a.hungercount == b.hungercount && a.x == b.x && a.y == b.y &&
                            a.orient == b.orient && a.genes == b.genes && a.score == b.score &&
                            a.looks == b.looks && a.playerno == b.playerno)
                    << "snail " << i;
            }
            EXPECT_EQ(fast.log.size(), slow.log.size());
            EXPECT_TRUE(fast.log == slow.log);
        }
        testrun.plan.copy = roundplan::copying::bysize;
        // The round did something worth comparing.
        count eaten = 0;
        for (const quibstate &q : slow.snails) eaten += q.score;
        EXPECT_GT(eaten + count(logged("fieldupd").size()), 0);
    }
}

// One layout against perceive, on a field of random food: every cell's
// place goes back to its cell, the layout finds the cell's food and sees
// its block as every heading's five looks see it, and the field goes back
// as it came. The banded layout's slow way, for the field's edges, is the
// rounds' to test.
template <class room>
void checklayout(int x, int y) {
    SCOPED_TRACE(testing::Message() << x << "x" << y);
    resetworld();
    buildworld(x, y, 1, 3);
    std::mt19937 rng(uint32_t(x * 7 + y));
    for (int32_t i = 0; i < world.fieldsize; i++) world.playfield[i] = uint8_t(rng() & 1);
    const std::vector<uint8_t> before(world.playfield.get(),
                                      world.playfield.get() + world.fieldsize);
    std::vector<uint64_t> memory((room::bytes(cfg, world) + 7) / 8);
    uint8_t *const p = reinterpret_cast<uint8_t *>(memory.data());
    room::plan(cfg, world, p);
    ASSERT_TRUE(room::take(cfg, world, p));
    const room field(p, cfg, world);
    int wrong = 0;
    for (int cy = 0; cy < y; cy++)
        for (int cx = 0; cx < x; cx++) {
            const int32_t cell = cy * x + cx;
            const int64_t here = room::placeof(p, cfg, cx, cy);
            if (room::cellof(p, here) != cell && wrong++ == 0)
                ADD_FAILURE() << "cell " << cell << " comes back as " << room::cellof(p, here);
            if constexpr (room::edged)
                if (field.onedge(here)) continue;
            typename room::spot at = field.at(here);
            if (field.food(at) != before[size_t(cell)] && wrong++ == 0)
                ADD_FAILURE() << "food of " << cx << "," << cy;
            for (int16_t orient = 0; orient < 8; orient++) {
                quibstate q{};
                q.x = int16_t(cx);
                q.y = int16_t(cy);
                q.orient = orient;
                int s[5];
                perceive(testrun, q, s);
                size_t want = 0;
                for (int k = 0; k < 5; k++) want |= size_t(s[k]) << k;
                typename room::snail f{};
                f.state = snailstate(false, false, orient);
                room::placed(p, f);
                const size_t got = field.sees(at, f);
                if (got != want && wrong++ == 0)
                    ADD_FAILURE() << "at " << cx << "," << cy << " heading " << orient << " sees "
                                  << got << " for " << want;
            }
        }
    EXPECT_EQ(wrong, 0);
    room::give(cfg, world, p);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), world.playfield.get()));
}

// Fields with one and three rows and columns, and 130 rows, three bands.
TEST(FastStep, EachLayoutSeesWhatMovequibSees) {
    const int shapes[][2] = {{9, 6}, {40, 3}, {3, 20}, {40, 1}, {70, 130}};
    for (const auto &s : shapes) {
        checklayout<doubledfield>(s[0], s[1]);
        checklayout<longdoubledfield>(s[0], s[1]);
        checklayout<inplacefield>(s[0], s[1]);
        checklayout<bandedfield>(s[0], s[1]);
    }
}

struct stepped {
    std::vector<uint8_t> field;
    std::vector<quibstate> snails;
    uint32_t random;
};

stepped snapshot() {
    return {{world.playfield.get(), world.playfield.get() + world.fieldsize},
            {world.players.get(), world.players.get() + world.numplayers},
            testrun.random.state};
}

// Records of their own: each keeps its members' plans, which a year's
// mutations make stale, and sizes its tables to the pool it meets, bigger
// or smaller; every round stepped with either matches movequib.
TEST(FastStep, EachRecordKeepsItsOwnPlans) {
    resetworld();
    recording = false;
    roundplan a, b;
    const struct {
        int pool;
        roundplan *plan;
    } stages[] = {{24, &a}, {24, &b}, {24, &a}, {48, &a}, {12, &a}, {48, &b}, {12, &b}};
    int pool = 0;
    for (const auto &s : stages) {
        SCOPED_TRACE(testing::Message()
                     << "pool " << s.pool << ", record " << (s.plan == &a ? 'a' : 'b'));
        if (s.pool != pool) {
            pool = s.pool;
            buildworld(80, 30, 10, pool);
            seedrandom(testrun.random, uint16_t(pool));
            randompool(testrun);
            for (int32_t m = 0; m < cfg.poolsize; m++)
                for (int8_t &g : world.genepool[m].table) g = int8_t(30 + g * 40 / 100);
        }
        oneyear(testrun, testlog);
        setupround(testrun);
        const stepped start = snapshot();
        const count last = count(cfg.tijdfactor) * cfg.begindist * cfg.begindist;
        for (world.day = 0; world.day <= last; world.day++)
            for (int32_t i = 0; i < world.numplayers; i++) movequib(testrun, world.players[i]);
        const stepped slow = snapshot();

        std::copy(start.field.begin(), start.field.end(), world.playfield.get());
        std::copy(start.snails.begin(), start.snails.end(), world.players.get());
        testrun.random.state = start.random;
        // The run steps with the record of this stage for the round.
        std::swap(testrun.plan.p, s.plan->p);
        ASSERT_TRUE(planround(testrun));
        for (world.day = 0; world.day <= last; world.day++) stepday(testrun);
        finishround(testrun, last);
        std::swap(testrun.plan.p, s.plan->p);
        const stepped fast = snapshot();

        EXPECT_EQ(fast.random, slow.random);
        EXPECT_TRUE(fast.field == slow.field);
        for (size_t i = 0; i < slow.snails.size(); i++) {
            const quibstate &x = fast.snails[i], &y = slow.snails[i];
            EXPECT_TRUE(x.emote0 == y.emote0 && x.emote1 == y.emote1 &&
                        x.hungercount == y.hungercount && x.x == y.x && x.y == y.y &&
                        x.orient == y.orient && x.score == y.score)
                << "snail " << i;
        }
    }
    recording = true;
}

}  // namespace

}  // namespace quib

namespace quib {

// The shuffle planner against the portable one, for every value each gene
// can hold (0..99) in each position, the other genes drawn anew for each,
// with every setting of the two emotion switches, and for genomes of all 0,
// all 99 and the two alternations of them.
TEST(FastStep, ShufflesPlanLikeTheWordsForEveryGeneValue) {
    genom probe{};
    brainplan shuffled;
    if (!planbyshuffles(probe, true, true, shuffled)) GTEST_SKIP() << "no byte shuffles here";
    const settings saved = cfg;
    std::mt19937 rng(7);
    std::vector<genom> genomes;
    for (int n = 0; n < 4; n++) {
        genom g;
        for (int k = 0; k < genecount; k++) g.table[k] = int8_t(n < 2 ? 99 * n : (k + n) % 2 * 99);
        genomes.push_back(g);
    }
    for (int k = 0; k < genecount; k++)
        for (int value = 0; value < 100; value++)
            for (int n = 0; n < 3; n++) {
                genom g;
                for (int8_t &x : g.table) x = int8_t(rng() % 100);
                g.table[k] = int8_t(value);
                genomes.push_back(g);
            }
    for (int e = 0; e < 4; e++) {
        cfg.acemote0 = setting(e & 1);
        cfg.acemote1 = setting(e >> 1);
        for (const genom &g : genomes) {
            brainplan words;
            std::memset(&words, 0x55, sizeof words);
            std::memset(&shuffled, 0xAA, sizeof shuffled);
            planbrainbywords(cfg, g, words);
            ASSERT_TRUE(planbyshuffles(g, e & 1, e >> 1, shuffled));
            const auto at = std::mismatch(std::begin(words.tables), std::end(words.tables),
                                          std::begin(shuffled.tables));
            ASSERT_TRUE(at.first == std::end(words.tables))
                << "emotions " << e << ", genome " << &g - genomes.data() << ": entry "
                << at.first - words.tables << " (layer "
                << (at.first - words.tables < brainplan::layers23 ? 1 : 2) << ") " << int(*at.first)
                << " by words, " << int(*at.second) << " by shuffles";
        }
    }
    cfg = saved;
}

}  // namespace quib
