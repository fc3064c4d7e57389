// Runs of several logs grouped by their settings, and each group's median
// and quartiles over its runs, pixel column by pixel column: the numbers
// behind the comparison chart.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "plot/bins.h"
#include "plot/runlog.h"

namespace quib::plot {

// The runs of one setting: the same options but for the seed.
struct setting {
    std::string options;  // the header's options without -rnd, as written
    std::string label;    // what sets them apart from the other settings
    std::vector<const logrun *> runs;
};

struct comparison {
    std::vector<setting> settings;  // in the order their first runs came
    std::string common;             // the options every setting has, when more than one
    std::size_t runs = 0;
    long long firstyear = 0, lastyear = 0;
};

// Runs without year lines are left out; runs without a header form a
// setting of their own, "options unknown".
comparison compareruns(const std::vector<const logrun *> &runs);

enum class measure { top, avg, perc };

struct spread {
    bool any = false;
    double low = 0, median = 0, high = 0;  // lower quartile, median, upper quartile
};

// Per column of the grid: the quartiles of the runs' column averages, over
// the runs that have years in that column.
std::vector<spread> spreadof(const setting &s, measure m, const columngrid &grid);

// Where a run ended up: its mean over the last tenth of its years (at
// least the last year), as the sweeps' summary has it. Exact while its
// bins are single years (up to 2 * columns years); past that the bin the
// tenth begins in counts in proportion.
double endvalue(const logrun &run, measure m);

}  // namespace quib::plot
