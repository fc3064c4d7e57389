// The gene pool file as quibtty and quibgfx write it, and telling it from a
// run log: the programs' file names don't say which is which, their
// contents do.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quib::plot {

constexpr std::size_t genecount = 45;  // five per neuron, nine neurons
using genes = std::array<int, genecount>;

struct genepool {
    std::vector<genes> members;  // every whole block of 45 values
    std::size_t leftover = 0;    // values after the last whole member
    std::size_t outofrange = 0;  // values outside 0..99, read as 50
};

enum class filekind { blank, log, pool, neither };

// A log has a line that begins with a run's header or "year"; a pool holds
// nothing but decimal integers between white space. For neither, *badline
// (if given) is the line, counted from 1, of the first word that is no
// integer.
filekind kindof(std::string_view text, std::size_t *badline = nullptr);

// Reads as the programs do: any white space, a sign allowed, values outside
// 0..99 as 50. Words that are no integer are skipped; kindof tells first.
genepool readpool(std::string_view text);

}  // namespace quib::plot
