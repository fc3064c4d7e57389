// Runs grouped into settings by their options less the seed, labelled by
// what sets them apart; the spread of a setting's runs column by column.
#include "plot/compare.h"

#include <gtest/gtest.h>

namespace quib::plot {

namespace {

std::string yearlines(int years, int top, int avg, int perc) {
    std::string s;
    for (int y = 0; y < years; y++)
        s += "year " + std::to_string(y) + " top " + std::to_string(top + y) + " avg " +
             std::to_string(avg) + " perc " + std::to_string(perc) + "\n";
    return s;
}

std::vector<const logrun *> runsof(const runlog &log) {
    std::vector<const logrun *> r;
    for (const logrun &run : log.runs) r.push_back(&run);
    return r;
}

TEST(Compare, SettingsAndTheirLabels) {
    struct want {
        std::string label;
        std::size_t runs;
    };
    struct {
        std::string log, common;
        std::vector<want> settings;
    } cases[] = {
        // Seeds apart, the settings; what all share goes to common.
        {"new run, options: -rnd1 -yrs5 -ms8 pool\n" + yearlines(5, 10, 5, 1) +
             "new run, options: -rnd2 -yrs5 -ms20 pool\n" + yearlines(5, 10, 5, 1) +
             "new run, options: -rnd3 -yrs5 -ms8 pool\n" + yearlines(5, 10, 5, 1),
         "-yrs5 pool",
         {{"-ms8", 2}, {"-ms20", 1}}},
        // One setting keeps all its options; a run without years is none.
        {"new run, options: -rnd1 -g12 pool\n" + yearlines(3, 1, 1, 1) +
             "new run, options: -rnd1 -g12 pool\n" + "new run, options: -rnd12 -g12 pool\n" +
             yearlines(2, 1, 1, 1),
         "",
         {{"-g12 pool", 2}}},
        // Nothing apart but the other's option; years without a header.
        {yearlines(4, 1, 1, 1) + "new run, options: -rnd1 pool\n" + yearlines(4, 1, 1, 1) +
             "new run, options: -rnd2 -ms8 pool\n" + yearlines(4, 1, 1, 1),
         "pool",
         {{"options unknown", 1}, {"no other options", 1}, {"-ms8", 1}}},
        {"new run, options:\n" + yearlines(2, 1, 1, 1) + "new run, options: -rnd4\n" +
             yearlines(2, 1, 1, 1),
         "",
         {{"no options", 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        runlog log = parselog(c.log);
        comparison got = compareruns(runsof(log));
        EXPECT_EQ(got.common, c.common);
        ASSERT_EQ(got.settings.size(), c.settings.size());
        std::size_t runs = 0;
        for (std::size_t k = 0; k < c.settings.size(); k++) {
            EXPECT_EQ(got.settings[k].label, c.settings[k].label);
            EXPECT_EQ(got.settings[k].runs.size(), c.settings[k].runs);
            runs += c.settings[k].runs;
        }
        EXPECT_EQ(got.runs, runs);
    }
}

TEST(Compare, SpreadOverTheRunsThatReachAColumn) {
    // Four seeds of 10, 20, 30 and 40, the last two running longer.
    std::string text;
    const int values[] = {10, 20, 30, 40};
    for (int k = 0; k < 4; k++)
        text += "new run, options: -rnd" + std::to_string(k) + "\n" +
                yearlines(k < 2 ? 6 : 9, values[k], values[k], values[k]);
    runlog log = parselog(text);
    comparison c = compareruns(runsof(log));
    ASSERT_EQ(c.settings.size(), 1u);
    EXPECT_EQ(c.firstyear, 0);
    EXPECT_EQ(c.lastyear, 8);
    const columngrid grid(c.firstyear, c.lastyear, 840);
    std::vector<spread> avg = spreadof(c.settings[0], measure::avg, grid);
    std::vector<spread> top = spreadof(c.settings[0], measure::top, grid);
    ASSERT_EQ(avg.size(), 9u);
    for (std::size_t y = 0; y < 9; y++) {
        SCOPED_TRACE(y);
        ASSERT_TRUE(avg[y].any);
        const bool four = y < 6;
        EXPECT_DOUBLE_EQ(avg[y].low, four ? 17.5 : 32.5);
        EXPECT_DOUBLE_EQ(avg[y].median, four ? 25 : 35);
        EXPECT_DOUBLE_EQ(avg[y].high, four ? 32.5 : 37.5);
        EXPECT_DOUBLE_EQ(top[y].median, avg[y].median + static_cast<double>(y));
    }
}

}  // namespace

}  // namespace quib::plot
