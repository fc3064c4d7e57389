// The fast step's part of a run, apart from the step itself so that the
// run record can hold it: what faststep.cpp plans is its own business.
#pragma once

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
    // How the step keeps the field: by its size and the snails' distance
    // (faststep.cpp), or, for tests, in place or in bands wherever it can,
    // or doubled as for the longest rounds.
    enum class copying { bysize, inplace, banded, longdoubled };
    copying copy = copying::bysize;
};

}  // namespace quib
