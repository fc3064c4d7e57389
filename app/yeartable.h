// NAME.years.csv beside quibrun's pool with -csv1: a row per completed year,
// the log's figures with the spread of the members' scores and the pool's
// genetic diversity, for tools that read tables rather than log lines.
#pragma once
#include <cstdio>
#include <string>

#include "core/types.h"

namespace quib {

struct runstate;

inline std::string yearsname(const char *genefile) { return std::string(genefile) + ".years.csv"; }

// The table of one run, held open from the start to the end.
struct yeartable {
    std::string name;
    FILE *file = nullptr;  // null when not kept, or after it failed
    int error = 0;         // why it stopped taking rows, 0 while it takes them
    bool made = false;     // this start made the file
};

// Opens the table of cfg's pool for appending, its header written when it
// holds nothing yet, so that a resumed run goes on under the same header.
// false with why.
bool openyears(yeartable &t, const char *genefile, const char **why);
// The row of the year just completed: run.world.year - 1, its members'
// scores ranked in run.world.genescore and the pool it left bred.
void yearrow(yeartable &t, const runstate &run);
// false with why (an errno's text) when a row or the close failed.
bool closeyears(yeartable &t, const char **why);

// The members' mean pairwise distance, the sum over genes of the absolute
// differences, apart for testing.
double poolspread(const genom *pool, int32_t members);

}  // namespace quib
