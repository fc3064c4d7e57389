// A seeded default run pinned year by year: its log lines and the gene
// pool after one and after ten years. Regenerate on purpose only, with
// QUIB_UPDATE_GOLDEN=1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/random.h"
#include "core/settings.h"
#include "core/world.h"
#include "evolution/genefile.h"
#include "evolution/report.h"
#include "evolution/year.h"
#include "standins/recording.h"
#include "support/files.h"

namespace quib {

namespace {

void compare(const std::string &name, const std::string &actual) {
    const std::string path = std::string(QUIB_GOLDEN_DIR) + "/" + name;
    if (std::getenv("QUIB_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    EXPECT_EQ(slurp(path), actual) << "differs from " << path;
}

std::string savedpool() {
    const std::string path = ::testing::TempDir() + "golden.pool";
    EXPECT_TRUE(genewrite(path.c_str(), world.genepool, cfg.poolsize));
    std::string s = slurp(path);
    std::remove(path.c_str());
    return s;
}

TEST(Golden, SeededDefaultRunOfTenYears) {
    resetworld();
    recording = false;
    cfg.seed = 1;
    cfg.sleeptime = 0;
    cfg.genefile = "no such gene pool file";
    seedrandom(testrun.random, uint16_t(cfg.seed));
    ASSERT_FALSE(initvars(testrun));
    randompool(testrun);
    generead(cfg.genefile, world.genepool, cfg.poolsize);
    testlog.logfile = std::tmpfile();
    ASSERT_NE(testlog.logfile, nullptr);
    for (int y = 0; y < 10; y++) {
        ASSERT_EQ(oneyear(testrun, testlog), 0);
        if (y == 0) compare("seed1-after1.pool", savedpool());
    }
    compare("seed1-after10.pool", savedpool());
    std::rewind(testlog.logfile);
    std::string lines;
    char buf[256];
    while (std::fgets(buf, sizeof buf, testlog.logfile)) lines += buf;
    closelog(testlog);
    compare("seed1.log", lines);
}

}  // namespace

}  // namespace quib
