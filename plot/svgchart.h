// Draws a parsed run log as an SVG chart: one panel per run, stacked, each
// with the scores above and the percentage of the field eaten below.
#pragma once
#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "plot/runlog.h"

namespace quib::plot {

// name: how the log is called in the chart's title.
void writechart(std::ostream &out, const runlog &log, std::string_view name);

struct point {
    long long x, y;
};

// Long series cut to at most 2 * buckets + 2 points: the first, the last,
// and the lowest and highest of each bucket of neighbours, in their order,
// so that no peak is lost where a pixel column covers many years.
std::vector<point> thin(const std::vector<point> &points, std::size_t buckets);

}  // namespace quib::plot
