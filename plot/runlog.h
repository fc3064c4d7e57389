// The run log as quibtty and quibgfx append it: runs, each with the options
// it was started with and one row per completed year.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quib::plot {

struct logyear {
    long long year, top, avg, perc;
};

struct logrun {
    bool hasheader = false;     // false: year lines that no header line announced
    std::string options;        // the header after "options:" and its blank, as written
    std::size_t firstline = 0;  // the header, or the first year line if there is none
    std::vector<logyear> years;
};

struct runlog {
    std::vector<logrun> runs;
    std::vector<std::size_t> skipped;  // lines (counted from 1) that are no log lines
};

// Blank lines are ignored. A year number that doesn't follow the one before
// starts a run without header: the header of that run was lost.
runlog parselog(std::string_view text);

}  // namespace quib::plot
