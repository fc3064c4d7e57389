// Round tick steps, the axes built on them and their labels.
#include "plot/ticks.h"

#include <gtest/gtest.h>

namespace quib::plot {

namespace {

TEST(Ticks, RoundSteps) {
    struct {
        long long span;
        int maxticks;
        long long step;
    } const cases[] = {
        {1, 10, 1},
        {10, 10, 1},
        {11, 10, 2},
        {20, 10, 2},
        {21, 10, 5},
        {118, 6, 20},
        {466, 10, 50},
        {501, 10, 100},
        {0, 5, 1},
        {7, 0, 10},
        {40000, 6, 10000},
        {99999, 10, 10000},
        {999999999999999, 6, 200000000000000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.span << " in " << c.maxticks);
        EXPECT_EQ(roundstep(c.span, c.maxticks), c.step);
    }
}

TEST(Ticks, AxesAndTheirTicks) {
    struct {
        const char *name;
        axis got;
        long long lo, hi, step;
        std::vector<long long> ticks;
    } const cases[] = {
        {"scores round up to a step", valueaxis(118, 6), 0, 120, 20, {0, 20, 40, 60, 80, 100, 120}},
        {"a maximum on a step gets room above", valueaxis(120, 6), 0, 150, 50, {0, 50, 100, 150}},
        {"just below a step", valueaxis(119, 6), 0, 120, 20, {0, 20, 40, 60, 80, 100, 120}},
        {"all zero still has a range", valueaxis(0, 6), 0, 1, 1, {0, 1}},
        {"percent in three", valueaxis(79, 3), 0, 100, 50, {0, 50, 100}},
        {"percent on a step", valueaxis(30, 3), 0, 40, 20, {0, 20, 40}},
        {"years from 0",
         yearaxis(0, 466, 10),
         0,
         466,
         50,
         {0, 50, 100, 150, 200, 250, 300, 350, 400, 450}},
        {"years from the middle tick at multiples",
         yearaxis(37, 1234, 10),
         37,
         1234,
         200,
         {200, 400, 600, 800, 1000, 1200}},
        {"a single year", yearaxis(300, 300, 10), 300, 301, 1, {300, 301}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.lo, c.lo);
        EXPECT_EQ(c.got.hi, c.hi);
        EXPECT_EQ(c.got.step, c.step);
        EXPECT_EQ(c.got.ticks(), c.ticks);
        EXPECT_EQ(c.got.labels().size(), c.got.ticks().size());
    }
}

TEST(Ticks, LabelsShareOneUnit) {
    using labels = std::vector<std::string>;
    struct {
        axis a;
        labels want;
    } const cases[] = {
        {{0, 120, 20}, {"0", "20", "40", "60", "80", "100", "120"}},
        {{0, 5000, 1000}, {"0", "1000", "2000", "3000", "4000", "5000"}},
        {{0, 40000, 10000}, {"0", "10k", "20k", "30k", "40k"}},
        {{0, 20000, 5000}, {"0", "5k", "10k", "15k", "20k"}},
        {{0, 2000, 500}, {"0", "500", "1000", "1500", "2000"}},
        {{0, 30000000, 10000000}, {"0", "10M", "20M", "30M"}},
        {{12000, 16000, 2000}, {"12k", "14k", "16k"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.a.lo << ".." << c.a.hi << " by " << c.a.step);
        EXPECT_EQ(c.a.labels(), c.want);
    }
}

}  // namespace

}  // namespace quib::plot
