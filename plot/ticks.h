// Axes with ticks at round steps (1, 2 or 5 times a power of ten) and short
// tick labels.
#pragma once
#include <string>
#include <vector>

namespace quib::plot {

struct axis {
    long long lo, hi;  // the range drawn
    long long step;    // ticks at the multiples of step within [lo, hi]
    std::vector<long long> ticks() const;
    // Every tick's label, all in one unit: "40k" once the steps are thousands
    // and the numbers reach five digits, "3M" likewise for millions.
    std::vector<std::string> labels() const;
};

// The smallest round step that cuts span into at most maxticks pieces.
long long roundstep(long long span, int maxticks);

// From 0 to the first whole step above max.
axis valueaxis(long long max, int maxticks);

// Exactly first to last (last widened by one if they are equal).
axis yearaxis(long long first, long long last, int maxticks);

}  // namespace quib::plot
