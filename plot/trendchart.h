// Draws how a pool's genes moved over its snapshots as an SVG chart: each
// of the 45 genes' mean over the members from year to year, in a band of
// one standard deviation either side, grouped by neuron and layer as the
// pool's heat map groups them.
#pragma once
#include <array>
#include <cstddef>
#include <ostream>
#include <string_view>
#include <vector>

#include "plot/genepool.h"

namespace quib::plot {

// One snapshot: its year and each gene's mean and standard deviation.
struct poolmoments {
    long long year = 0;
    std::size_t members = 0;
    std::array<double, genecount> mean{}, deviation{};
};

// pool must hold a whole member.
poolmoments momentsof(long long year, const genepool &pool);

// name: the snapshot folder, for the title; total: the snapshots it holds,
// of which these (at least one, by year) are drawn.
void writetrendchart(std::ostream &out, const std::vector<poolmoments> &snaps,
                     std::string_view name, std::size_t total);

}  // namespace quib::plot
