// The gene pool file as quibtty and quibgfx write it, and telling it from a
// run log: the programs' file names don't say which is which, their
// contents do. Read a piece at a time, keeping only the members drawn.
#pragma once
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quib::plot {

constexpr std::size_t genecount = 45;  // five per neuron, nine neurons
using genes = std::array<int, genecount>;

// The heat map draws this many members at most.
constexpr std::size_t maprows = 200;

struct genepool {
    std::vector<genes> members;  // the first whole blocks of 45 values, as many as kept
    std::size_t count = 0;       // every whole block
    std::size_t chosen = 0;      // the member whose brain is drawn
    genes brain{};               // its genes, if count > chosen
    std::size_t leftover = 0;    // values after the last whole member
    std::size_t outofrange = 0;  // values outside 0..99, read as 50
    // Over every whole member, kept or not: each gene's sum and sum of squares.
    std::array<double, genecount> sum{}, squares{};
};

enum class filekind { blank, log, pool, neither };

// Reads as the programs do: any white space, a sign allowed, values outside
// 0..99 as 50. Words that are no integer are skipped; kind() tells first.
class poolreader {
   public:
    // keep: the members kept in order; chosen: one more kept wherever it is.
    explicit poolreader(std::size_t chosen = 0, std::size_t keep = maprows);
    void feed(std::string_view chunk);
    void finish();  // the last word, if no white space follows it
    const genepool &pool() const { return result; }
    // A pool holds nothing but decimal integers between white space; looksalog
    // from the log reader over the same text wins. For neither, *badline (if
    // given) is the line, counted from 1, of the first word that is no integer.
    filekind kind(bool looksalog, std::size_t *badline = nullptr) const;

   private:
    void endword();
    std::size_t keep;
    genepool result;
    genes g{};  // the member being read, its first result.leftover genes
    std::size_t line = 1;
    bool anyword = false;
    std::size_t badline = 0;
    // The word being read: where it began, whether it is still an integer,
    // its sign, digits and value (which saturates far above any gene, as the
    // programs' does).
    bool inword = false, integer = false, negative = false;
    std::size_t wordline = 0, chars = 0, digits = 0;
    long value = 0;
};

// The whole text at once.
filekind kindof(std::string_view text, std::size_t *badline = nullptr);
genepool readpool(std::string_view text, std::size_t chosen = 0, std::size_t keep = maprows);

}  // namespace quib::plot
