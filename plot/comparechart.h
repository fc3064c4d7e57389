// Draws a comparison of settings over many runs as an SVG chart: one panel
// per measure (top, average, percentage eaten), each setting the median
// over its runs in a band from the lower to the upper quartile, and beside
// the panel where each of its runs ended up.
#pragma once
#include <ostream>
#include <string_view>

#include "plot/compare.h"

namespace quib::plot {

// name: what was compared, for the title. c must hold a run.
void writecomparechart(std::ostream &out, const comparison &c, std::string_view name);

// The colour of setting k, "#rrggbb"; past the palette the colours repeat
// and dashes tell the lines apart (dashes(k)).
const char *settingcolour(std::size_t k);
const char *dashes(std::size_t k);

}  // namespace quib::plot
