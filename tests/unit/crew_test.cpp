// Years on a crew of threads against the same years round after round: the
// random source's jumps, the draws a round makes, the pool, scores, log and
// random state after each year, stops in any round, allocations that fail
// anywhere in a year, and the shown years, which stay on one thread.
#include "evolution/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/round.h"
#include "core/run.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "standins/recording.h"

// Allocations through new that fail while armed: after untilfail more
// have been made, the next failures of them, on whatever thread. A
// sanitizer's runtime keeps new and delete to itself.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define QUIB_OWNNEW 0
#elif defined(__has_feature)
#define QUIB_OWNNEW !(__has_feature(thread_sanitizer) || __has_feature(address_sanitizer))
#else
#define QUIB_OWNNEW 1
#endif
static std::atomic<bool> armed{false};
static std::atomic<long> untilfail{0}, failures{0};

#if QUIB_OWNNEW
void *operator new(std::size_t n) {
    if (armed.load(std::memory_order_relaxed) && untilfail.fetch_sub(1) <= 0 &&
        failures.fetch_sub(1) > 0)
        throw std::bad_alloc();
    if (void *p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
#endif

namespace quib {

namespace {

TEST(RandomJump, IsThatManyDraws) {
    for (int seed : {0, 1, 7, 32767}) {
        randomsource r;
        seedrandom(r, uint16_t(seed));
        const uint32_t start = r.state;
        uint64_t done = 0;
        for (uint64_t n : {0, 1, 2, 3, 64, 1000, 65537}) {
            for (; done < n; done++) draw(r);
            EXPECT_EQ(jumped(start, jumpof(n)), r.state) << "seed " << seed << ", " << n;
        }
        // The generator's period is 2^32; jumps past it compose.
        EXPECT_EQ(jumped(start, jumpof(uint64_t(1) << 32)), start);
        EXPECT_EQ(jumped(start, jumpof((uint64_t(5) << 32) + 1000)), jumped(start, jumpof(1000)));
        EXPECT_EQ(jumped(jumped(start, jumpof(123456789)), jumpof(987654321)),
                  jumped(start, jumpof(123456789 + 987654321)));
    }
}

void defaults(settings &) {}

// A run of its own, quibtty's defaults changed by adjust, on a random pool.
struct onerun {
    runstate run;
    runlog log;

    onerun(int seed, void (*adjust)(settings &)) {
        settings &c = run.cfg;
        c.sleeptime = 0;
        adjust(c);
        seedrandom(run.random, uint16_t(seed));
        EXPECT_FALSE(initvars(run)) << "out of memory";
        randompool(run);
        log.logfile = std::tmpfile();
    }
    ~onerun() {
        if (log.logfile) closelog(log);
    }
    std::vector<genom> pool() const {
        return std::vector<genom>(run.world.genepool.get(), run.world.genepool + run.cfg.poolsize);
    }
    std::vector<std::pair<count, int32_t>> scores() const {
        std::vector<std::pair<count, int32_t>> s;
        for (int32_t m = 0; m < run.cfg.poolsize; m++)
            s.emplace_back(run.world.genescore[m].score, run.world.genescore[m].number);
        return s;
    }
    std::string lines() {
        std::fflush(log.logfile);
        std::rewind(log.logfile);
        std::string s;
        char buf[256];
        while (std::fgets(buf, sizeof buf, log.logfile)) s += buf;
        return s;
    }
};

bool samegenes(const std::vector<genom> &a, const std::vector<genom> &b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), sizeof(genom) * a.size()) == 0;
}

struct CrewTest : ::testing::Test {
    void SetUp() override {
        resetworld();
        recording = false;
    }
};

// Every setting a round's draws depend on, each stepped by the fast step
// and by the reference step.
TEST_F(CrewTest, ARoundMakesTheDrawsItsSettingsSay) {
    struct Case {
        const char *name;
        void (*adjust)(settings &);
    } cases[] = {
        {"defaults", defaults},
        {"MTV off", [](settings &c) { c.acMTV = 0; }},
        {"-d5 -day1 on 40x20",
         [](settings &c) {
             c.begindist = 5;
             c.tijdfactor = 1;
             c.xsize = 40;
             c.ysize = 20;
         }},
        {"one snail",
         [](settings &c) {
             c.xsize = 10;
             c.ysize = 10;
             c.poolsize = 3;
         }},
    };
    for (const Case &k : cases) {
        for (bool fast : {true, false}) {
            onerun a(3, k.adjust);
            drawmonthorder(a.run);
            const uint32_t start = a.run.random.state;
            setupround(a.run);
            EXPECT_EQ(fast ? playround(a.run) : playroundref(a.run), 0);
            EXPECT_EQ(a.run.random.state, jumped(start, jumpof(rounddraws(a.run))))
                << k.name << (fast ? ", fast step" : ", reference step");
        }
    }
}

// Pools that share a round, fill rounds, leave the last round part full,
// span many rounds; several months; each brain input switched off.
struct YearCase {
    const char *name;
    void (*adjust)(settings &);
    int years;
};

const YearCase yearcases[] = {
    {"-g25", [](settings &c) { c.poolsize = 25; }, 4},
    {"-g100", [](settings &c) { c.poolsize = 100; }, 4},
    {"-g2400", [](settings &c) { c.poolsize = 2400; }, 3},
    {"-g32767", [](settings &c) { c.poolsize = 32767; }, 1},
    {"-g48 -mon3",
     [](settings &c) {
         c.poolsize = 48;
         c.months = 3;
     },
     3},
    {"-g3 -mon5, more snails than members",
     [](settings &c) {
         c.poolsize = 3;
         c.months = 5;
     },
     3},
    {"-g100 -MTV0",
     [](settings &c) {
         c.poolsize = 100;
         c.acMTV = 0;
     },
     3},
    {"-g100 -e00",
     [](settings &c) {
         c.poolsize = 100;
         c.acemote0 = 0;
     },
     3},
    {"-g100 -e10",
     [](settings &c) {
         c.poolsize = 100;
         c.acemote1 = 0;
     },
     3},
    {"-g100 -cof0",
     [](settings &c) {
         c.poolsize = 100;
         c.ackoffie = 0;
     },
     3},
    {"-g100 -e00 -e10 -cof0 -MTV0",
     [](settings &c) {
         c.poolsize = 100;
         c.acemote0 = c.acemote1 = c.ackoffie = c.acMTV = 0;
     },
     3},
    {"-g60 -d5 -x40 -y20 -day1 -ms30",
     [](settings &c) {
         c.poolsize = 60;
         c.begindist = 5;
         c.xsize = 40;
         c.ysize = 20;
         c.tijdfactor = 1;
         c.mutafactor = 30;
     },
     4},
};

TEST_F(CrewTest, YearsEndAsRoundAfterRound) {
    for (const YearCase &k : yearcases) {
        for (int threads : {2, 8}) {
            SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(threads) + " threads");
            onerun alone(5, k.adjust), crewed(5, k.adjust);
            inturn one;
            crewhandle crew = makecrew(crewed.run, threads);
            ASSERT_TRUE(crew);
            for (int y = 0; y < k.years; y++) {
                ASSERT_EQ(oneyear(alone.run, alone.log, false, one), 0);
                ASSERT_EQ(oneyear(crewed.run, crewed.log, false, *crew), 0);
                ASSERT_EQ(crewed.run.random.state, alone.run.random.state) << "year " << y;
                ASSERT_EQ(crewed.scores(), alone.scores()) << "year " << y;
                ASSERT_TRUE(samegenes(crewed.pool(), alone.pool())) << "year " << y;
            }
            EXPECT_EQ(crewed.run.world.year, alone.run.world.year);
            EXPECT_EQ(crewed.lines(), alone.lines());
        }
    }
}

TEST_F(CrewTest, ThreadsAreAtMostTheRoundsOfAYearAndWhatMemoryAllows) {
    const auto big = [](settings &c) { c.poolsize = 2400; };
    struct Case {
        void (*adjust)(settings &);
        int asked;
        int64_t memory;
        int made;  // 0: none
    } cases[] = {
        {defaults, 8, -1, 0},  // one round
        {[](settings &c) { c.poolsize = 48; }, 8, -1, 2},
        {[](settings &c) { c.poolsize = 25; }, 1, -1, 0},
        {[](settings &c) { c.months = 3; }, 8, -1, 3},
        {big, 8, -1, 8},
        // A record of a pool of 2400 on the default field takes some 0.7 MB.
        {big, 8, 2500000, 3},
        {big, 8, 1000000, 0},
    };
    for (const Case &k : cases) {
        onerun r(1, k.adjust);
        const crewhandle crew = makecrew(r.run, k.asked, k.memory);
        EXPECT_EQ(crew ? crew->threads() : 0, k.made)
            << "pool " << r.run.cfg.poolsize << ", months " << r.run.cfg.months;
    }
}

// A stop in any round, on any thread, abandons the year: the pool is the
// one the year began with, and the crew plays the next year as before.
TEST_F(CrewTest, AStopInAnyRoundLeavesThePool) {
    const auto big = [](settings &c) { c.poolsize = 400; };
    for (int stopat : {1, 17, 200, 479}) {
        SCOPED_TRACE("stop at key test " + std::to_string(stopat));
        onerun alone(9, big), crewed(9, big);
        crewhandle crew = makecrew(crewed.run, 6);
        ASSERT_TRUE(crew);
        const std::vector<genom> before = crewed.pool();
        // 17 rounds of 31 key tests each: the last round's tests reach 527.
        std::atomic<int> tests{0};
        keyscript = [&] { return ++tests == stopat; };
        EXPECT_EQ(oneyear(crewed.run, crewed.log, false, *crew), 1);
        EXPECT_TRUE(samegenes(crewed.pool(), before));
        EXPECT_EQ(crewed.run.world.year, 0);
        EXPECT_EQ(crewed.lines(), "");
        keyscript = nullptr;
        // The next year from the same pool and state is the plain one.
        alone.run.random = crewed.run.random;
        std::memcpy(alone.run.world.genepool.get(), crewed.run.world.genepool.get(),
                    sizeof(genom) * size_t(alone.run.cfg.poolsize));
        inturn one;
        ASSERT_EQ(oneyear(alone.run, alone.log, false, one), 0);
        ASSERT_EQ(oneyear(crewed.run, crewed.log, false, *crew), 0);
        EXPECT_TRUE(samegenes(crewed.pool(), alone.pool()));
        EXPECT_EQ(crewed.lines(), alone.lines());
    }
}

// What a year on threads draws ahead for the next is taken only by the year
// that starts where it was drawn from: not after a shown year on the same
// crew, which goes one round after another and draws nothing ahead, nor
// after a year played elsewhere.
TEST_F(CrewTest, AYearOnOneThreadBetweenTakesNothingDrawnAhead) {
    const auto big = [](settings &c) { c.poolsize = 2400; };
    onerun alone(4, big), crewed(4, big);
    inturn one, elsewhere;
    crewhandle crew = makecrew(crewed.run, 4);
    ASSERT_TRUE(crew);
    for (int y = 0; y < 5; y++) {
        ASSERT_EQ(oneyear(alone.run, alone.log, false, one), 0);
        ASSERT_EQ(y == 1   ? oneyear(crewed.run, crewed.log, true, *crew)
                  : y == 2 ? oneyear(crewed.run, crewed.log, false, elsewhere)
                           : oneyear(crewed.run, crewed.log, false, *crew),
                  0);
        ASSERT_EQ(crewed.run.random.state, alone.run.random.state) << "year " << y;
        ASSERT_TRUE(samegenes(crewed.pool(), alone.pool())) << "year " << y;
    }
    EXPECT_EQ(crewed.lines(), alone.lines());
}

// An allocation that fails anywhere in the crew's making or its year, on
// any thread, leaves the year to fewer threads and the same; every one that
// fails leaves it to oneyear, whose own shortage is the run's.
TEST_F(CrewTest, AYearShortOfMemoryIsPlayedByFewerThreads) {
    if (!QUIB_OWNNEW) GTEST_SKIP() << "no failing new under a sanitizer";
    const auto big = [](settings &c) { c.poolsize = 2400; };
    onerun alone(6, big);
    inturn one;
    std::vector<std::vector<genom>> pools;
    for (int y = 0; y < 2; y++) {
        ASSERT_EQ(oneyear(alone.run, alone.log, false, one), 0);
        pools.push_back(alone.pool());
    }
    const std::string lines = alone.lines();
    for (long fail : {1, 3}) {
        for (long after = 0;; after++) {
            onerun crewed(6, big);
            inturn single;
            crewhandle crew;
            int played[2] = {-1, -1};
            bool threw = false;
            untilfail = after;
            failures = fail;
            armed = true;
            try {
                crew = makecrew(crewed.run, 8);
                for (int &p : played)
                    p = oneyear(crewed.run, crewed.log, false, crew ? *crew : single);
            } catch (const std::bad_alloc &) {
                threw = true;
            }
            armed = false;
            const int threads = crew ? crew->threads() : 1;
            const std::string where = std::to_string(fail) + " failing after " +
                                      std::to_string(after) + ", " + std::to_string(threads) +
                                      " threads left";
            if (failures.load() >= fail) break;  // none failed: every place was tried
            // Only a year on the calling thread alone may fail.
            if (threw) {
                ASSERT_EQ(threads, 1) << where;
                continue;
            }
            ASSERT_EQ(played[0], 0) << where;
            ASSERT_EQ(played[1], 0) << where;
            ASSERT_TRUE(samegenes(crewed.pool(), pools[1])) << where;
            ASSERT_EQ(crewed.run.random.state, alone.run.random.state) << where;
            ASSERT_EQ(crewed.lines(), lines) << where;
        }
    }
    onerun crewed(6, big);
    crewhandle crew = makecrew(crewed.run, 8);
    ASSERT_TRUE(crew);
    untilfail = 0;
    failures = 1L << 40;
    armed = true;
    bool threw = false;
    try {
        oneyear(crewed.run, crewed.log, false, *crew);
    } catch (const std::bad_alloc &) {
        threw = true;
    }
    armed = false;
    EXPECT_TRUE(threw);
    EXPECT_EQ(crew->threads(), 1);
    EXPECT_EQ(crewed.lines(), "");
}

// A year the display shows is played round after round on the calling
// thread: the same drawing, in the same order, as without a crew.
TEST_F(CrewTest, AShownYearIsDrawnAsWithoutACrew) {
    const auto pool = [](settings &c) { c.poolsize = 48; };
    onerun alone(2, pool), crewed(2, pool);
    crewhandle crew = makecrew(crewed.run, 4);
    ASSERT_TRUE(crew);
    recording = true;
    ASSERT_EQ(oneyear(alone.run, alone.log), 0);
    const std::vector<std::string> drawn = displaylog;
    displaylog.clear();
    ASSERT_EQ(oneyear(crewed.run, crewed.log, true, *crew), 0);
    EXPECT_EQ(displaylog, drawn);
    EXPECT_GT(logged("fieldtitles").size(), 1u);
    EXPECT_TRUE(samegenes(crewed.pool(), alone.pool()));
}

}  // namespace

}  // namespace quib
