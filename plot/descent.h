// quibrun's line of descent (NAME.phylogeny.csv) read for its chart: the
// line of the last scored year's best member back to its root, and the
// years back to the pool's most recent common ancestor, year by year.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "plot/thin.h"

namespace quib::plot {

// One taxon of the line, oldest first.
struct linestep {
    long long year, score, slot;
    bool copied;  // bred as a copy into another slot than its ancestor's
};

struct descentline {
    std::size_t taxa = 0, living = 0;
    long long first = 0, last = 0;  // the roots' year and the living's
    bool whole = false;             // every taxon of every year, as -phy2 keeps them
    long long bestyear = -1;        // the last year with scores, whose best the line ends at
    std::vector<linestep> line;
    // Per year, the years back to the most recent common ancestor of that
    // year's taxa in the file; -1 while they have none (a forest's roots).
    std::vector<point> depth;
    std::size_t depthyears = 0;  // before thinning
};

// Whether f is a regular file that starts with the header; f is read from
// its start again.
bool isdescent(std::FILE *f);
// The file read and worked out; false with why ("line 7 is not ...").
bool readdescent(std::FILE *f, descentline &d, std::string &why);

}  // namespace quib::plot
