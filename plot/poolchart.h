// Draws a gene pool: every member's 45 genes as a heat map, and below it
// one member's brain, the nine neurons as its genes wire and weigh them.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "plot/genepool.h"

namespace quib::plot {

// What the brain's neurons read: its inputs, then the neurons themselves.
enum brainsignal {
    emotion0,
    coffee,
    seeleft,
    seefrontleft,
    seeahead,
    seefrontright,
    seeright,
    emotion1,
    mtv,
    hunger0,
    hunger1,
    foodhere,
    t1,
    t2,
    t3,
    u1,
    u2,
    u3,
    v1,
    v2,
    v3
};
constexpr int inputcount = t1;

// Neuron k (t1 ... v3) weighs side, a, b and c with genes 5k to 5k+3; gene
// 5k+4 is its threshold. movequib's wiring (core/brain.cpp), which plot/
// may not include: a test runs this table as a brain against it.
struct wiring {
    brainsignal side, a, b, c;
};
extern const wiring wires[9];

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
