// The fast step's part of a run, apart from the step itself so that the
// run record can hold it: what faststep.cpp plans is its own business.
#pragma once
#include <cstdint>

namespace quib {

// What the fast step keeps from round to round: each pool member's plan
// and what it was made from, the round's copies of the snails and the
// field, and the field's own tables. Empty until the first planround; all
// of it goes with the run that holds it.
struct roundplan {
    roundplan() = default;
    roundplan(const roundplan &) = delete;
    roundplan &operator=(const roundplan &) = delete;
    ~roundplan();

    struct parts;  // faststep.cpp
    parts *p = nullptr;
    // Fields of this many cells and more are copied once with margins, a
    // byte a cell, rather than twice with an edge byte, three: once they
    // leave the caches, memory is what a step waits for. Tests lower it to
    // step small fields that way too.
    int64_t marginsfrom = int64_t(1) << 18;
};

}  // namespace quib
