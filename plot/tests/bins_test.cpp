// Bins of a long series: every point counted once, extremes and sums
// exact, bounded in number; their pixel columns, the running median and
// the quantiles the comparison draws.
#include "plot/bins.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quib::plot {

namespace {

long long value(std::size_t i) { return static_cast<long long>((i * 7919) % 1000); }

TEST(Bins, EveryPointInOneBinExactly) {
    const std::size_t most = 64;
    for (std::size_t n : {0, 1, 64, 65, 1000, 4099}) {
        SCOPED_TRACE(n);
        binner b(most);
        for (std::size_t i = 0; i < n; i++) b.add({static_cast<long long>(i) + 5, value(i)});
        const std::vector<bin> &bins = b.bins();
        EXPECT_LE(bins.size(), most);
        if (n > most) {
            EXPECT_GE(bins.size(), most / 2);
        } else {
            EXPECT_EQ(bins.size(), n);
        }
        long long next = 5;
        for (const bin &x : bins) {
            ASSERT_EQ(x.x0, next);
            ASSERT_EQ(x.count, static_cast<std::size_t>(x.x1 - x.x0 + 1));
            long long lo = 1000, hi = -1;
            double sum = 0;
            for (long long y = x.x0; y <= x.x1; y++) {
                long long v = value(static_cast<std::size_t>(y - 5));
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                sum += static_cast<double>(v);
            }
            EXPECT_EQ(x.lo, lo);
            EXPECT_EQ(x.hi, hi);
            EXPECT_EQ(x.sum, sum);
            next = x.x1 + 1;
        }
        EXPECT_EQ(next, static_cast<long long>(n) + 5);
    }
}

TEST(Bins, GridIsOneColumnAYearUntilYearsOutnumberColumns) {
    struct {
        long long first, last;
        std::size_t most, width;
    } cases[] = {{0, 0, 840, 1}, {0, 29, 840, 30}, {10, 849, 840, 840}, {0, 999999, 840, 840}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.last);
        columngrid g(c.first, c.last, c.most);
        ASSERT_EQ(g.width, c.width);
        EXPECT_EQ(g.start(0), c.first);
        EXPECT_EQ(g.start(g.width), c.last + 1);
        for (std::size_t k = 0; k < g.width; k++) {
            ASSERT_LT(g.start(k), g.start(k + 1));
            EXPECT_EQ(g.of(static_cast<double>(g.start(k))), k);
            EXPECT_EQ(g.of(static_cast<double>(g.start(k + 1) - 1)), k);
        }
        if (g.width == static_cast<std::size_t>(c.last - c.first + 1)) {
            for (std::size_t k = 0; k < g.width; k++)
                EXPECT_EQ(g.middle(k), static_cast<double>(c.first) + static_cast<double>(k));
        }
    }
}

TEST(Bins, ColumnsHoldTheirYearsExtremesAndMean) {
    // 3000 years into 840 columns through at most 1680 bins.
    binner b(1680);
    for (long long y = 0; y < 3000; y++) b.add({y, y % 10 == 3 ? 500 : y % 4});
    columngrid g(0, 2999, 840);
    std::vector<column> cols = columnsof(b.bins(), g);
    for (std::size_t k = 0; k < g.width; k++) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(cols[k].any);
        // A bin belongs to the column of its middle, so a column reaches at
        // most one bin into each neighbour (two years, here).
        long long lo = 1000, hi = -1;
        for (long long y = std::max(0LL, g.start(k) - 2); y < std::min(3000LL, g.start(k + 1) + 2);
             y++) {
            long long v = y % 10 == 3 ? 500 : y % 4;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        EXPECT_GE(cols[k].lo, lo);
        EXPECT_LE(cols[k].hi, hi);
        EXPECT_LE(cols[k].lo, cols[k].mean);
        EXPECT_LE(cols[k].mean, cols[k].hi);
    }
}

TEST(Bins, RunningMedianPassesOverASpikeAndKeepsGaps) {
    std::vector<column> cols(20);
    for (std::size_t k = 0; k < cols.size(); k++)
        cols[k] = {true, 0, 0, k == 9 ? 1000.0 : static_cast<double>(k)};
    cols[15].any = false;
    std::vector<column> m = runningmedian(cols, 2);
    EXPECT_EQ(m[9].mean, 10);     // median of 7, 8, 1000, 10, 11
    EXPECT_EQ(m[0].mean, 1);      // of 0, 1, 2 at the edge
    EXPECT_EQ(m[14].mean, 13.5);  // of 12, 13, 14, 16: column 15 has none
    EXPECT_FALSE(m[15].any);
}

TEST(Bins, QuantilesAsNumpyAndRInterpolate) {
    struct {
        std::vector<double> v;
        double q, want;
    } cases[] = {
        {{7}, 0.25, 7},           {{1, 2, 3, 4}, 0.25, 1.75},
        {{1, 2, 3, 4}, 0.5, 2.5}, {{1, 2, 3, 4}, 0.75, 3.25},
        {{1, 2, 3, 4}, 1, 4},     {{10, 20, 40}, 0.5, 20},
        {{10, 20, 40}, 0.75, 30},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(quantile(c.v, c.q), c.want) << c.q;
}

}  // namespace

}  // namespace quib::plot
