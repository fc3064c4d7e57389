// The year cycle: the month's order, rounds per month, scoring, ranking,
// selection and mutation, and the key stop that abandons a year.
#include "evolution/year.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "evolution/yearparts.h"
#include "standins/recording.h"

namespace quib {

namespace {

struct YearTest : ::testing::Test {
    void SetUp() override {
        resetworld();
        cfg.sleeptime = 0;
        cfg.makelog = 0;
    }
};

TEST_F(YearTest, MonthOrderIsAPermutationDrawnByForwardProbing) {
    buildworld(10, 10, 10, 7);
    cfg.tijdfactor = 1;
    recording = false;
    // The order the generator's sequence for seed 1 gives (position -> member).
    // Seed 1 has draws that land on taken positions, so the probing shows.
    const int32_t expect[7] = {5, 4, 6, 0, 1, 3, 2};
    seedrandom(testrun.random, 1);
    keyscript = [] { return 1; };  // stop in the first round, order drawn
    EXPECT_EQ(oneyear(testrun, testlog), 1);
    EXPECT_TRUE(std::equal(expect, expect + 7, world.playernumbers.get()));
}

// Pools of up to 64 find free places by bit masks, larger ones by walking:
// both must give the order that probing forward from each draw gives.
TEST_F(YearTest, MonthOrderOfEveryPoolSizeIsTheProbedOne) {
    for (int pool : {3, 24, 63, 64, 65, 200, 4096, 4097, 32767}) {
        for (int seed : {1, 2, 3}) {
            buildworld(10, 10, 10, pool);
            cfg.tijdfactor = 1;
            recording = false;
            seedrandom(testrun.random, uint16_t(seed));
            std::vector<int32_t> expect(size_t(pool), -1);
            for (int m = 0; m < pool; m++) {
                int p = draw(testrun.random) % pool;
                while (expect[size_t(p)] != -1) p = (p + 1) % pool;
                expect[size_t(p)] = m;
            }
            seedrandom(testrun.random, uint16_t(seed));
            keyscript = [] { return 1; };
            EXPECT_EQ(oneyear(testrun, testlog), 1);
            EXPECT_TRUE(std::equal(expect.begin(), expect.end(), world.playernumbers.get()))
                << "pool " << pool << ", seed " << seed;
        }
    }
}

TEST_F(YearTest, RoundsOfAMonthStartAtMultiplesOfTheSnailCount) {
    struct Case {
        int x, y, pool;
        std::vector<std::string> titles;
    } cases[] = {
        {50, 40, 48, {"fieldtitles 0 0 0", "fieldtitles 0 0 20", "fieldtitles 0 0 40"}},
        {60, 40, 48, {"fieldtitles 0 0 0", "fieldtitles 0 0 24"}},
        {80, 30, 3, {"fieldtitles 0 0 0"}},
    };
    for (const Case &c : cases) {
        buildworld(c.x, c.y, 10, c.pool);
        cfg.tijdfactor = 1;
        displaylog.clear();
        EXPECT_EQ(oneyear(testrun, testlog), 0);
        EXPECT_EQ(logged("fieldtitles"), c.titles);
        EXPECT_EQ(world.year, 1);
        world.year = 0;
    }
}

TEST_F(YearTest, ScoresSumEveryRoundAMemberPlayedIn) {
    // 20 snails, pool 48: the third round replays positions 0..11. Genes that
    // never move eat exactly one cell per snail per round.
    buildworld(50, 40, 10, 48);
    cfg.months = 2;
    cfg.tijdfactor = 1;
    cfg.mutafactor = 1;
    recording = false;
    for (int m = 0; m < cfg.poolsize; m++) {
        std::memset(world.genepool[m].table, 0, genecount);
        world.genepool[m].table[39] = 99;  // the move neuron never fires
    }
    seedrandom(testrun.random, 1);
    EXPECT_EQ(oneyear(testrun, testlog), 0);
    count total = 0;
    for (int r = 0; r < cfg.poolsize; r++) total += world.genescore[r].score;
    EXPECT_EQ(total, 2 * 60);  // two months of three rounds of 20 snails
    EXPECT_EQ(world.genescore[0].score, 4) << "played twice in both months";
    EXPECT_EQ(world.genescore[cfg.poolsize - 1].score, 2);
}

TEST_F(YearTest, BestThirdOverwritesWorstThirdThenAllMutate) {
    buildworld(30, 10, 10, 3);  // three snails, one each
    cfg.mutafactor = 1;         // no mutation: only copying changes genes
    recording = false;
    genom before[3];
    for (int m = 0; m < 3; m++)
        for (int j = 0; j < genecount; j++) world.genepool[m].table[j] = int8_t((m * 7 + j) % 100);
    std::memcpy(before, world.genepool, sizeof before);
    for (int m = 0; m < 3; m++) world.genescore[m] = {0, m};
    world.genescore[0].score = 5;
    world.genescore[1].score = 9;
    world.genescore[2].score = 1;
    procreate(testrun, testlog);
    EXPECT_EQ(world.genescore[0].number, 1);
    EXPECT_EQ(world.genescore[2].number, 2);
    EXPECT_EQ(0, std::memcmp(&world.genepool[2], &before[1], sizeof(genom)))
        << "worst gets best's genes";
    EXPECT_EQ(0, std::memcmp(&world.genepool[0], &before[0], sizeof(genom))) << "middle kept";
    EXPECT_EQ(0, std::memcmp(&world.genepool[1], &before[1], sizeof(genom)));
}

TEST_F(YearTest, EqualScoresKeepPoolOrder) {
    buildworld(10, 10, 10, 9);
    cfg.mutafactor = 1;
    recording = false;
    for (int m = 0; m < 9; m++) {
        std::memset(world.genepool[m].table, m, genecount);
        world.genescore[m] = {m == 4 ? 3 : 1, m};
    }
    procreate(testrun, testlog);
    const int32_t expect[9] = {4, 0, 1, 2, 3, 5, 6, 7, 8};
    for (int r = 0; r < 9; r++) EXPECT_EQ(world.genescore[r].number, expect[r]) << r;
    // Ranks 0..2 (members 4, 0, 1) over ranks 6..8 (members 6, 7, 8).
    EXPECT_EQ(world.genepool[6].table[0], 4);
    EXPECT_EQ(world.genepool[7].table[0], 0);
    EXPECT_EQ(world.genepool[8].table[0], 1);
}

// Pools are ranked by counting where the scores span little (in buffers on
// the stack up to 64 members), small pools else by counting each member's
// place (by one key of score and place up to a span of 2^25, by two
// above), and the rest by sorting: all the order a stable sort gives, ties
// in pool order.
TEST_F(YearTest, PoolsRankAsAStableSort) {
    for (int pool : {3, 24, 64, 65, 2400, 32767}) {
        for (count span : {count(3), count(pool), count(4) * pool, count(1) << 20, count(1) << 28,
                           count(1) << 40})
            // Any score in the span, or one of four far apart, with many ties.
            for (const bool tied : {false, true}) {
                buildworld(10, 10, 10, pool);
                cfg.mutafactor = 1;
                recording = false;
                seedrandom(testrun.random, 4);
                std::vector<ranking> expect;
                for (int32_t m = 0; m < pool; m++) {
                    const count x = count(draw(testrun.random)) << 15 | draw(testrun.random);
                    const count score = 1000 + (tied ? x % 4 * (span / 4) : x % span);
                    world.genescore[m] = {score, m};
                    expect.push_back(world.genescore[m]);
                }
                std::stable_sort(
                    expect.begin(), expect.end(),
                    [](const ranking &a, const ranking &b) { return a.score > b.score; });
                procreate(testrun, testlog);
                for (int32_t r = 0; r < pool; r++)
                    ASSERT_EQ(world.genescore[r].number, expect[size_t(r)].number)
                        << "pool " << pool << ", span " << span << (tied ? ", tied" : "")
                        << ", rank " << r;
            }
    }
}

TEST_F(YearTest, MutationDrawsCountThenGeneAndAmountPairs) {
    // The changed genes and the draw that follows come from the generator's
    // sequence for each seed. The start genome is all 0 but gene 0 = 5, so
    // seed 6 shows a step below 0 wrapping to the top of 0..99; seed 7 draws
    // a count of zero and changes nothing.
    struct Case {
        setting mutafactor;
        uint16_t seed;
        std::vector<std::pair<int, int>> changed;  // gene, new value
        int next;
    } cases[] = {
        {8, 1, {{10, 92}, {40, 90}}, 7117},
        {8, 6, {{0, 90}, {5, 9}, {22, 89}, {30, 99}, {43, 11}}, 9562},
        {8, 7, {}, 31604},
        {100, 13, {{4, 86}, {6, 98}, {25, 4}, {38, 6}, {39, 89}}, 15673},
    };
    buildworld(10, 10, 10, 3);
    for (const Case &c : cases) {
        cfg.mutafactor = c.mutafactor;
        std::memset(world.genepool[0].table, 0, genecount);
        world.genepool[0].table[0] = 5;
        genom expect = world.genepool[0];
        for (auto [k, v] : c.changed) expect.table[k] = int8_t(v);
        seedrandom(testrun.random, c.seed);
        mutate(testrun, 0);
        EXPECT_EQ(0, std::memcmp(&world.genepool[0], &expect, sizeof(genom))) << "seed " << c.seed;
        EXPECT_EQ(draw(testrun.random), c.next) << "seed " << c.seed;
        for (int j = 0; j < genecount; j++) {
            EXPECT_GE(world.genepool[0].table[j], 0);
            EXPECT_LE(world.genepool[0].table[j], 99);
        }
    }
}

// Mutations drawn ahead are those procreate draws: the same pool and
// random state whole, or bred in parts in any order.
TEST_F(YearTest, DrawnMutationsAreTheOnesProcreateDraws) {
    struct Case {
        int pool;
        setting speed;
    } cases[] = {{3, 8}, {2400, 8}, {2400, 100}, {32767, 30}};
    for (const Case &k : cases) {
        SCOPED_TRACE("pool " + std::to_string(k.pool) + ", -ms" + std::to_string(k.speed));
        buildworld(10, 10, 10, k.pool);
        cfg.mutafactor = k.speed;
        recording = false;
        seedrandom(testrun.random, 8);
        randompool(testrun);
        for (int32_t m = 0; m < k.pool; m++) world.genescore[m] = {draw(testrun.random) % 50, m};
        const std::vector<genom> pool(world.genepool.get(), world.genepool + k.pool);
        const std::vector<ranking> scores(world.genescore.get(), world.genescore + k.pool);
        const uint32_t start = testrun.random.state;
        const auto again = [&] {
            std::copy(pool.begin(), pool.end(), world.genepool.get());
            std::copy(scores.begin(), scores.end(), world.genescore.get());
            testrun.random.state = start;
        };
        const auto pooled = [&] {
            return std::vector<genom>(world.genepool.get(), world.genepool + k.pool);
        };
        const auto same = [](const std::vector<genom> &a, const std::vector<genom> &b) {
            return std::memcmp(a.data(), b.data(), sizeof(genom) * a.size()) == 0;
        };
        procreate(testrun, testlog);
        const std::vector<genom> expect = pooled();
        const uint32_t after = testrun.random.state;

        mutationplan plan;
        drawmutations(cfg, start, plan);
        EXPECT_EQ(plan.to, after);
        again();
        procreate(testrun, testlog, plan);
        EXPECT_TRUE(same(pooled(), expect));
        EXPECT_EQ(testrun.random.state, after);

        again();
        rankyear(testrun, testlog);
        const int32_t places = k.pool - k.pool / 3;
        for (int32_t part = 6; part >= 0; part--)
            breed(testrun, plan, part * places / 7, (part + 1) * places / 7);
        EXPECT_TRUE(same(pooled(), expect)) << "in parts, last first";
    }
}

TEST_F(YearTest, MutafactorOneChangesNothing) {
    buildworld(10, 10, 10, 3);
    cfg.mutafactor = 1;
    seedrandom(testrun.random, 11);
    genom before = world.genepool[1];
    mutate(testrun, 1);
    EXPECT_EQ(0, std::memcmp(&world.genepool[1], &before, sizeof(genom)));
}

TEST_F(YearTest, AStoppedYearChangesNothing) {
    buildworld(80, 30, 10, 24);
    seedrandom(testrun.random, 2);
    randompool(testrun);
    std::vector<genom> before(world.genepool.get(), world.genepool + cfg.poolsize);
    int tests = 0;
    keyscript = [&] { return ++tests == 20; };
    EXPECT_EQ(oneyear(testrun, testlog), 1);
    EXPECT_EQ(world.year, 0);
    EXPECT_TRUE(logged("statbegin").empty());
    EXPECT_EQ(0, std::memcmp(before.data(), world.genepool, sizeof(genom) * size_t(cfg.poolsize)));
}

// Whether a year is drawn is its program's word: one not shown makes no
// display call but the key tests, and ends as the shown one does.
TEST_F(YearTest, OnlyAShownYearIsDrawnAndEitherEndsTheSame) {
    struct played {
        std::vector<genom> pool;
        uint32_t random;
        std::vector<std::string> drawn;
    };
    const auto play = [](bool shown) {
        buildworld(50, 40, 10, 48);
        cfg.months = 2;
        cfg.tijdfactor = 1;
        seedrandom(testrun.random, 3);
        randompool(testrun);
        displaylog.clear();
        inturn rounds;
        EXPECT_EQ(oneyear(testrun, testlog, shown, rounds), 0);
        played p{std::vector<genom>(world.genepool.get(), world.genepool + cfg.poolsize),
                 testrun.random.state,
                 {}};
        for (const std::string &l : displaylog)
            if (l != "key?") p.drawn.push_back(l);
        return p;
    };
    const played shown = play(true), unshown = play(false);
    EXPECT_TRUE(unshown.drawn.empty()) << unshown.drawn.front();
    EXPECT_EQ(logged("fieldtitles").size(), 0u);
    const std::vector<std::string> titles = {"fieldtitles 0 0 0",  "fieldtitles 0 0 20",
                                             "fieldtitles 0 0 40", "fieldtitles 0 1 0",
                                             "fieldtitles 0 1 20", "fieldtitles 0 1 40"};
    std::vector<std::string> showntitles;
    for (const std::string &l : shown.drawn)
        if (l.rfind("fieldtitles", 0) == 0) showntitles.push_back(l);
    EXPECT_EQ(showntitles, titles);
    EXPECT_EQ(std::count(shown.drawn.begin(), shown.drawn.end(), "statbegin"), 1);
    EXPECT_EQ(
        0, std::memcmp(shown.pool.data(), unshown.pool.data(), sizeof(genom) * shown.pool.size()));
    EXPECT_EQ(shown.random, unshown.random);
}

// A round's start is found ahead from the draws its settings say it makes;
// a round that draws otherwise (here its key test) is a fault, not a year.
TEST_F(YearTest, ARoundThatDrawsOtherwiseIsAFault) {
    buildworld(80, 30, 10, 24);
    recording = false;
    keyscript = [] {
        draw(testrun.random);
        return 0;
    };
    inturn rounds;
    EXPECT_DEATH(oneyear(testrun, testlog, false, rounds),
                 "quib: a round of year 0, month 0, offset 0 did not make the draws");
}

TEST_F(YearTest, RandomPoolDrawsEveryGeneInOrder) {
    buildworld(10, 10, 10, 4);
    seedrandom(testrun.random, 8);
    randompool(testrun);
    // From the generator's sequence for seed 8: member 0 takes the first 45
    // draws, member 1 the next 45, member 3 ends on draw 180.
    const int first0[8] = {70, 89, 9, 52, 81, 12, 5, 57};
    const int first1[4] = {18, 56, 22, 60};
    const int last3[3] = {27, 61, 83};
    for (int j = 0; j < 8; j++) EXPECT_EQ(world.genepool[0].table[j], first0[j]) << j;
    for (int j = 0; j < 4; j++) EXPECT_EQ(world.genepool[1].table[j], first1[j]) << j;
    for (int j = 0; j < 3; j++)
        EXPECT_EQ(world.genepool[3].table[genecount - 3 + j], last3[j]) << j;
}

}  // namespace

}  // namespace quib

namespace quib {

// The month order and the mutations reduce draws by a multiply: it must be
// the remainder for every draw, for divisors across their range.
TEST(DrawMod, IsTheRemainderOfEveryDraw) {
    for (int32_t n :
         {1, 2, 3, 7, 8, 10, 24, 99, 100, 1000, 4095, 4096, 16383, 30000, 32766, 32767}) {
        const drawmod d(n);
        for (int x = 0; x < 32768; x++) ASSERT_EQ(d.of(x), x % n) << x << " % " << n;
    }
}

// Mutations take their gene and amount by drawtwo: the same two draws.
TEST(DrawTwo, IsTwoDrawsInARow) {
    for (uint32_t start : {0u, 1u, 12345u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        testrun.random.state = start;
        const int a = draw(testrun.random), b = draw(testrun.random);
        const uint32_t after = testrun.random.state;
        testrun.random.state = start;
        int c, d;
        drawtwo(testrun.random, c, d);
        EXPECT_EQ(c, a);
        EXPECT_EQ(d, b);
        EXPECT_EQ(testrun.random.state, after);
    }
}

}  // namespace quib
