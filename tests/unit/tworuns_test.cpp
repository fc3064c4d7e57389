// Two runs side by side in one process, their years interleaved, end as
// each does alone: everything a run reads or changes is in its own record.
// The first is the golden seeded run, which the real programs also make.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/run.h"
#include "evolution/genefile.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "standins/recording.h"
#include "support/files.h"

namespace quib {

namespace {

struct onerun {
    runstate run;
    runlog log;

    onerun(int seed, void (*adjust)(settings &)) {
        settings &cfg = run.cfg;
        cfg.seed = setting(seed);
        cfg.sleeptime = 0;
        cfg.genefile = "no such gene pool file";
        adjust(cfg);
        seedrandom(run.random, uint16_t(cfg.seed));
        EXPECT_FALSE(initvars(run)) << "out of memory";
        randompool(run);
        generead(cfg.genefile, run.world.genepool, cfg.poolsize);
        log.logfile = std::tmpfile();
    }
    ~onerun() {
        if (log.logfile) closelog(log);
    }
    void year() { ASSERT_EQ(oneyear(run, log), 0); }

    std::string pool() {
        const std::string path = ::testing::TempDir() + "tworuns.pool";
        EXPECT_TRUE(genewrite(path.c_str(), run.world.genepool, run.cfg.poolsize));
        std::string s = slurp(path);
        std::remove(path.c_str());
        return s;
    }
    std::string lines() {
        std::rewind(log.logfile);
        std::string s;
        char buf[256];
        while (std::fgets(buf, sizeof buf, log.logfile)) s += buf;
        return s;
    }
};

void quibttys(settings &) {}
// Another field, pool, mutation speed and brain: nothing shared by chance.
void other(settings &cfg) {
    cfg.xsize = 40;
    cfg.ysize = 20;
    cfg.begindist = 5;
    cfg.poolsize = 12;
    cfg.mutafactor = 20;
    cfg.acMTV = 0;
    cfg.htresh0 = 2;
}

TEST(TwoRuns, InterleavedYearByYearEndAsEachAlone) {
    resetworld();
    recording = false;
    onerun a(1, quibttys), b(2, other);
    for (int y = 0; y < 10; y++) {
        a.year();
        b.year();
    }
    const std::string golden = std::string(QUIB_GOLDEN_DIR) + "/";
    EXPECT_EQ(a.pool(), slurp(golden + "seed1-after10.pool"));
    EXPECT_EQ(a.lines(), slurp(golden + "seed1.log"));

    onerun alone(2, other);
    for (int y = 0; y < 10; y++) alone.year();
    EXPECT_EQ(b.pool(), alone.pool());
    EXPECT_EQ(b.lines(), alone.lines());
    EXPECT_NE(b.pool(), a.pool());
}

}  // namespace

}  // namespace quib
