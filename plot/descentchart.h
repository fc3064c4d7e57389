// Draws quibrun's line of descent as an SVG chart: the scores along the
// line of the last scored year's best member back to its root, with the
// years it was bred as a copy, and below the years back to the pool's most
// recent common ancestor over the run.
#pragma once
#include <ostream>
#include <string_view>

#include "plot/descent.h"

namespace quib::plot {

// name: the file, for the title.
void writedescentchart(std::ostream &out, const descentline &d, std::string_view name);

}  // namespace quib::plot
