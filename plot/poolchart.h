// Draws a gene pool: every member's 45 genes as a heat map, and below it
// one member's brain, the nine neurons as its genes wire and weigh them.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "plot/genepool.h"

namespace quib::plot {

// name: how the pool is called in the title. The brain is pool.chosen's,
// which must be below pool.count.
void writepoolchart(std::ostream &out, const genepool &pool, std::string_view name);

// What gene j weighs, as the heat map's column label: an input, a neuron
// or "threshold"; the name of neuron k (t1 ... v3) and the heading of
// layer l (0 to 2), which the gene trends share.
std::string genelabel(std::size_t gene);
const char *neuronname(std::size_t k);
const char *layername(std::size_t l);

// A gene value's colour on the heat map, "#rrggbb": blue below 50, white at
// 50, red above.
std::string genecolour(int value);

}  // namespace quib::plot
