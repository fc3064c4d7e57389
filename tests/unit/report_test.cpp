// The year's score table, its average and percent, the year line of the
// run log, the pause between years, and opening the log with its header.
#include "evolution/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/world.h"
#include "standins/recording.h"
#include "support/files.h"

namespace quib {

namespace fs = std::filesystem;

namespace {

struct ReportTest : ::testing::Test {
    std::string dir;

    void SetUp() override {
        resetworld();
        cfg.sleeptime = 0;
        cfg.makelog = 0;
        std::string t = ::testing::TempDir() + "reportXXXXXX";
        ASSERT_NE(mkdtemp(&t[0]), nullptr);
        dir = t + "/";
    }
    void TearDown() override {
        closelog(testlog);
        fs::remove_all(dir);
    }

    // A 10 by 10 field (100 cells) and a ranking already sorted.
    void rank(const std::vector<long long> &scores, int x = 10, int y = 10) {
        buildworld(x, y, 10, int(scores.size()));
        for (size_t r = 0; r < scores.size(); r++)
            world.genescore[r] = {scores[r], int32_t((r * 7 + 3) % scores.size())};
    }
    void report() {
        const int32_t third = cfg.poolsize / 3;
        displaylog.clear();
        printscores(testrun, testlog, third, cfg.poolsize - third);
    }
    std::string total() {
        const auto t = logged("stattotal ");
        return t.size() == 1 ? t[0].substr(10) : "calls: " + std::to_string(t.size());
    }
};

TEST_F(ReportTest, ScoreLinesOfASmallPool) {
    buildworld(10, 10, 10, 3);
    world.genescore[0] = {30, 2};
    world.genescore[1] = {20, 0};
    world.genescore[2] = {7, 1};
    report();
    EXPECT_EQ(displaylog, (std::vector<std::string>{
                              "statbegin",
                              "statprint      0. gene   2  scores   30  (2)  ",
                              "statprint      1. gene   0  scores   20  (1)  ",
                              "statprint      2. gene   1  scores    7  (0)  ",
                              "stattotal     Average score is 19  (57%)  ",
                              "statend",
                          }));
}

TEST_F(ReportTest, MarksSplitThePoolInThirds) {
    struct Case {
        int pool, copied, kept;  // the rest are overwritten
    } cases[] = {{3, 1, 1}, {4, 1, 2}, {50, 16, 18}, {5, 1, 3}, {6, 2, 2}, {7, 2, 3}};
    for (const Case &c : cases) {
        rank(std::vector<long long>(size_t(c.pool), 1));
        report();
        // One table: a line per member, then the average, nothing between.
        ASSERT_EQ(displaylog.size(), size_t(c.pool) + 3) << "pool " << c.pool;
        EXPECT_EQ(displaylog.front(), "statbegin");
        EXPECT_EQ(displaylog[size_t(c.pool) + 1].substr(0, 10), "stattotal ");
        EXPECT_EQ(displaylog.back(), "statend");
        const auto lines = logged("statprint ");
        ASSERT_EQ(lines.size(), size_t(c.pool));
        for (int r = 0; r < c.pool; r++) {
            const char mark = r < c.copied ? '2' : r < c.copied + c.kept ? '1' : '0';
            const std::string &l = lines[size_t(r)];
            EXPECT_EQ(l.substr(l.size() - 5), std::string("(") + mark + ")  ")
                << "pool " << c.pool << " rank " << r;
        }
    }
}

TEST_F(ReportTest, AverageRoundsHalvesUpAndPercentTruncates) {
    struct Case {
        std::vector<long long> scores;
        int x, y, months;
        const char *total;
    } cases[] = {
        {{4, 3, 2, 1}, 10, 10, 1, "    Average score is 3  (10%)  "},  // 10/4 = 2.5
        {{3, 3, 2, 1}, 10, 10, 1, "    Average score is 2  (9%)  "},   // 9/4 = 2.25
        {{3, 2, 2}, 10, 10, 1, "    Average score is 2  (7%)  "},      // 7/3 = 2.33
        {{3, 3, 2}, 10, 10, 1, "    Average score is 3  (8%)  "},      // 8/3 = 2.67
        {{0, 0, 0}, 10, 10, 1, "    Average score is 0  (0%)  "},
        {{10, 7, 6}, 80, 30, 1, "    Average score is 8  (0%)  "},         // 23 of 2400 cells
        {{20, 17, 10}, 80, 30, 1, "    Average score is 16  (1%)  "},      // 1.96%
        {{100, 100, 50}, 10, 10, 3, "    Average score is 83  (83%)  "},   // 250 of 300
        {{100, 100, 50}, 10, 10, 2, "    Average score is 83  (125%)  "},  // refilled fields
    };
    for (const Case &c : cases) {
        rank(c.scores, c.x, c.y);
        cfg.months = setting(c.months);
        report();
        EXPECT_EQ(total(), c.total);
    }
}

// A full 200 by 200 field eaten by a pool of 3: scores and sums well past
// 16 bits still print as they are.
TEST_F(ReportTest, WideScoresPrintInFull) {
    rank({36000, 3000, 1000}, 200, 200);
    cfg.makelog = 1;
    testlog.logfile = std::fopen((dir + "pool.log").c_str(), "a");
    ASSERT_NE(testlog.logfile, nullptr);
    report();
    EXPECT_EQ(logged("statprint ")[0], "statprint      0. gene   0  scores 36000  (2)  ");
    EXPECT_EQ(total(), "    Average score is 13333  (100%)  ");
    EXPECT_EQ(slurp(dir + "pool.log"), "year 0    top 36000 avg 13333 perc 100\n");
}

TEST_F(ReportTest, FiguresBeyondSixteenBits) {
    EXPECT_EQ(averagescore(90001, 3), 30000);
    EXPECT_EQ(averagescore(200000, 48), 4167);
    // 32767 months of a 32767 by 32767 field, every cell eaten once
    const count cells = 32767LL * 32767LL;
    EXPECT_EQ(percenteaten(cells * 32767, 32767, cells), 100);
    EXPECT_EQ(percenteaten(cells * 32767 - 1, 32767, cells), 99);
    EXPECT_EQ(percenteaten(cells * 32767 * 3, 32767, cells), 300);
}

// Around 2^32, where the digits change from 64-bit to 32-bit division.
TEST_F(ReportTest, ScoresPastThirtyTwoBitsPrintInFull) {
    rank({5000000000LL, 4294967296LL, 4294967295LL});
    report();
    const std::vector<std::string> lines = logged("statprint ");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "statprint      0. gene   0  scores 5000000000  (2)  ");
    EXPECT_EQ(lines[1], "statprint      1. gene   1  scores 4294967296  (1)  ");
    EXPECT_EQ(lines[2], "statprint      2. gene   2  scores 4294967295  (0)  ");
}

TEST_F(ReportTest, YearLineIsWrittenAndFlushedAtOnce) {
    rank({30, 20, 7});
    cfg.makelog = 1;
    const std::string log = dir + "pool.log";
    testlog.logfile = std::fopen(log.c_str(), "a");
    ASSERT_NE(testlog.logfile, nullptr);
    world.year = 7;
    report();
    EXPECT_EQ(slurp(log), "year 7    top 30   avg 19   perc 57 \n");  // before any close
    world.year = 12345;
    world.genescore[0].score = 99;
    report();
    EXPECT_EQ(slurp(log),
              "year 7    top 30   avg 19   perc 57 \n"
              "year 12345 top 99   avg 42   perc 126\n");
}

TEST_F(ReportTest, NoYearLineWithoutLogging) {
    rank({30, 20, 7});
    const std::string log = dir + "pool.log";
    testlog.logfile = std::fopen(log.c_str(), "a");
    ASSERT_NE(testlog.logfile, nullptr);
    cfg.makelog = 0;
    report();
    EXPECT_EQ(slurp(log), "");
    EXPECT_EQ(logged("statprint ").size(), 3u);
}

TEST_F(ReportTest, PauseComesLastAndOnlyWhenSet) {
    struct Case {
        int sleeptime;
        std::vector<std::string> tail;
    } cases[] = {{2, {"statend", "sleep 2"}}, {60, {"statend", "sleep 60"}}, {0, {"statend"}}};
    for (const Case &c : cases) {
        rank({5, 4, 3, 2});
        cfg.sleeptime = setting(c.sleeptime);
        report();
        ASSERT_GE(displaylog.size(), c.tail.size());
        EXPECT_EQ(
            std::vector<std::string>(displaylog.end() - long(c.tail.size()), displaylog.end()),
            c.tail);
        EXPECT_EQ(logged("sleep").size(), c.sleeptime ? 1u : 0u);
        EXPECT_EQ(logged("pause").size(), 0u);
    }
}

struct OpenLogTest : ReportTest {
    std::string pool;
    void SetUp() override {
        ReportTest::SetUp();
        pool = dir + "pool";
        cfg.genefile = pool.c_str();
        cfg.makelog = 1;
    }
    failure tryopen(std::vector<std::string> args) {
        args.insert(args.begin(), "quibtty");
        std::vector<char *> argv;
        for (std::string &s : args) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        return openlog(testlog, cfg, int(args.size()), argv.data());
    }
    void open(std::vector<std::string> args) {
        const failure f = tryopen(std::move(args));
        EXPECT_FALSE(f) << f.message;
    }
};

TEST_F(OpenLogTest, HeaderAppendsToAnExistingLog) {
    std::ofstream(pool + ".log") << "year 3    top 40   avg 20   perc 50 \n";
    open({"-x40", "pool", "-rnd7"});
    EXPECT_STREQ(testlog.genelog.c_str(), (pool + ".log").c_str());
    EXPECT_EQ(slurp(pool + ".log"),
              "year 3    top 40   avg 20   perc 50 \n"
              "new run, options: -x40 pool -rnd7\n");
}

// A line a full disk cut off is ended first, so the header is a line.
TEST_F(OpenLogTest, HeaderStartsALineAfterACutOne) {
    std::ofstream(pool + ".log") << "year 3    top 40   av";
    open({"-rnd7"});
    EXPECT_EQ(slurp(pool + ".log"), "year 3    top 40   av\nnew run, options: -rnd7\n");
}

// The first failed line is reported once, at the close, and ends the log.
TEST_F(OpenLogTest, AFailedLineIsReportedOnceAtTheClose) {
    open({"-rnd1"});
    std::fclose(testlog.logfile);
    testlog.logfile = std::fopen("/dev/full", "a");
    ASSERT_NE(testlog.logfile, nullptr);
    testing::internal::CaptureStderr();
    rank({30, 20, 7});
    report();
    report();
    const std::string during = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(closelog(testlog));
    EXPECT_EQ(during, "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error writing logfile " + pool + ".log: No space left on device.\n");
    EXPECT_TRUE(closelog(testlog));
}

TEST_F(OpenLogTest, HeaderWithoutArguments) {
    open({});
    EXPECT_EQ(slurp(pool + ".log"), "new run, options:\n");
}

TEST_F(OpenLogTest, HeaderKeepsArgumentsAsTyped) {
    open({"-x 40", "my pool"});
    EXPECT_EQ(slurp(pool + ".log"), "new run, options: -x 40 my pool\n");
}

TEST_F(OpenLogTest, TwoRunsShareOneLog) {
    open({"-rnd1"});
    rank({30, 20, 7});
    report();
    closelog(testlog);
    open({"-rnd2"});
    closelog(testlog);
    EXPECT_EQ(slurp(pool + ".log"),
              "new run, options: -rnd1\n"
              "year 0    top 30   avg 19   perc 57 \n"
              "new run, options: -rnd2\n");
}

// The refusal is handed back, not printed, and the next run's log opens.
TEST_F(OpenLogTest, UnopenableLogIsRefusedAndTheNextOpens) {
    const std::string missing = dir + "missing/pool";
    cfg.genefile = missing.c_str();
    testing::internal::CaptureStderr();
    const failure f = tryopen({"-x40"});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(f.how, failure::refused);
    EXPECT_EQ(f.message, "Error opening logfile " + missing + ".log: No such file or directory.\n");
    EXPECT_FALSE(f.onstdout);
    EXPECT_EQ(testlog.logfile, nullptr);

    cfg.genefile = pool.c_str();
    open({"-rnd2"});
    EXPECT_TRUE(closelog(testlog));
    EXPECT_EQ(slurp(pool + ".log"), "new run, options: -rnd2\n");
}

}  // namespace

}  // namespace quib
