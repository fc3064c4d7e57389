// Means of a long series while it is read, and the pixel columns they
// fill: the comparison of many runs and a long run's running median need
// each column's average, which the thinner's extremes can't give.
#pragma once
#include <cstddef>
#include <vector>

#include "plot/thin.h"

namespace quib::plot {

// Neighbouring points of the series, first to last year.
struct bin {
    long long x0, x1;   // the first and last x
    long long lo, hi;   // the lowest and highest y
    double sum;         // of the y
    std::size_t count;  // points
};

// Keeps every point as a bin of its own up to `most` of them; past that,
// neighbours are joined two by two, so that the bins stand for runs of a
// power-of-two length and there are at least most / 2 of them.
class binner {
   public:
    explicit binner(std::size_t most);
    void add(point p);
    const std::vector<bin> &bins() const { return kept; }

   private:
    void merge();
    std::size_t most;
    std::size_t per = 1;  // points a full bin stands for
    std::size_t count = 0;
    std::vector<bin> kept;
};

// One pixel column of a series: the bins whose middle falls into it.
struct column {
    bool any = false;
    long long lo = 0, hi = 0;
    double mean = 0;
};

// The columns x0..x1 cut into `width` equal ranges (fewer when there are
// fewer years: then one a year); column c covers [start(c), start(c + 1)).
struct columngrid {
    long long x0, x1;
    std::size_t width;
    columngrid(long long first, long long last, std::size_t most);
    long long start(std::size_t c) const;
    std::size_t of(double x) const;  // the column of x, clamped to the grid
    double middle(std::size_t c) const;
};

std::vector<column> columnsof(const std::vector<bin> &bins, const columngrid &grid);

// Each point a bin of its own.
std::vector<bin> pointbins(const std::vector<point> &points);

// The median of each column's mean and those of the `half` columns on
// either side that have any; columns without any stay without.
std::vector<column> runningmedian(const std::vector<column> &cols, std::size_t half);

// The q-quantile (0..1) of sorted values, between neighbours as R's and
// numpy's default does.
double quantile(const std::vector<double> &sorted, double q);

}  // namespace quib::plot
